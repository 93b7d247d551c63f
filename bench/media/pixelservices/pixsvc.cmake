# The compositing and mixing pixel services against FFmpeg's overlay and
# blend filters on the same 720 x 480 frames, one thread each. Needs
# libavfilter (Debian libavfilter-dev).
pkg_check_modules(PIXSVC_AVFILTER QUIET IMPORTED_TARGET libavfilter)
if(PIXSVC_AVFILTER_FOUND)
  montaq_bench(pixsvc_bench ${CMAKE_CURRENT_LIST_DIR}/PixsvcBench.cpp)
  target_link_libraries(pixsvc_bench PRIVATE media PkgConfig::PIXSVC_AVFILTER PkgConfig::FFMPEG)
else()
  message(STATUS "libavfilter not found: the pixel-service benchmark is not built")
endif()
