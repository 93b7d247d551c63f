# Importing a one-hour DV movie into a bin against ffprobe reading it.
montaq_bench(import_bench ${CMAKE_CURRENT_LIST_DIR}/ImportBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportBenchMovie.cpp)
target_link_libraries(import_bench PRIVATE editing media model platform_movie platform_toolbox
  PkgConfig::FFMPEG)
