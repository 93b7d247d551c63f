# Tweening a parameter of a thousand key frames against one of two: the
# time of a look-up should stay flat.
montaq_bench(tweener_bench ${CMAKE_CURRENT_LIST_DIR}/TweenerBench.cpp)
target_link_libraries(tweener_bench PRIVATE media model)
