montaq_bench(media_composition_bench ${CMAKE_CURRENT_LIST_DIR}/composition.cpp)
target_link_libraries(media_composition_bench PRIVATE media model foundation)
