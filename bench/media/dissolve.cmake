# Cross Dissolve through its effect module and the effect sequence against
# FFmpeg's blend filter (average and normal modes) on 500 distinct 720 x 480
# frames in memory, one thread each; then the render's DV dissolve against
# the ffmpeg program on the same frames. Needs libavfilter (Debian
# libavfilter-dev) and the effect modules beside the program.
pkg_check_modules(DISSOLVE_AVFILTER QUIET IMPORTED_TARGET libavfilter)
if(DISSOLVE_AVFILTER_FOUND)
  montaq_bench(dissolve_bench ${CMAKE_CURRENT_LIST_DIR}/DissolveBench.cpp)
  target_link_libraries(dissolve_bench PRIVATE media model foundation platform_movie
                        PkgConfig::DISSOLVE_AVFILTER PkgConfig::FFMPEG)
  if(TARGET montaq_plugins)
    add_dependencies(dissolve_bench montaq_plugins)
  endif()
else()
  message(STATUS "libavfilter not found: the dissolve benchmark is not built")
endif()
