# Rendering a 60-second two-source NTSC DV sequence with a two-second cross
# dissolve every ten seconds into a DV movie, against the ffmpeg program
# (one thread) decoding both sources, cross-fading and encoding dvvideo for
# the same frames. Needs the effect modules (montaq_plugins) beside the
# program.
montaq_bench(render_bench ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
target_link_libraries(render_bench PRIVATE media model foundation platform_movie)
if(TARGET montaq_plugins)
  add_dependencies(render_bench montaq_plugins)
endif()
