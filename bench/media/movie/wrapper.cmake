# Drawing a minute of DV through the movie wrapper against FFmpeg's own
# decode and conversion on one thread.
montaq_bench(wrapper_bench ${CMAKE_CURRENT_LIST_DIR}/WrapperBench.cpp)
target_link_libraries(wrapper_bench PRIVATE media PkgConfig::FFMPEG)
