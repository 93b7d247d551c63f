# The filter and resampling pixel services against FFmpeg's gblur, boxblur
# and scale (bilinear) on the same 720 x 480 frames, one thread each. Needs
# libavfilter (Debian libavfilter-dev).
pkg_check_modules(PIXSVC2_AVFILTER QUIET IMPORTED_TARGET libavfilter)
if(PIXSVC2_AVFILTER_FOUND)
  montaq_bench(pixsvc2_bench ${CMAKE_CURRENT_LIST_DIR}/FilterResampleBench.cpp)
  target_link_libraries(pixsvc2_bench PRIVATE media PkgConfig::PIXSVC2_AVFILTER PkgConfig::FFMPEG)
else()
  message(STATUS "libavfilter not found: the filter and resample benchmark is not built")
endif()
