# The plug-in host's tests load the composition root "Layer" and the test
# plug-in "Probe" as the program does, from their module files.
if(TARGET media_tests)
  add_dependencies(media_tests fx_layer fx_probe)
  target_include_directories(media_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/plugins/probe)
  target_compile_definitions(media_tests PRIVATE
    MQ_LAYER="$<TARGET_FILE:fx_layer>" MQ_PROBE="$<TARGET_FILE:fx_probe>")
endif()
