# The plug-in host's tests load the composition root "Layer" and the test
# plug-in "Probe" as the program does, from their module files.
if(TARGET media_tests)
  add_dependencies(media_tests fx_layer fx_probe)
  target_include_directories(media_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/plugins/probe)
  montaq_built_files(media_tests MQ_LAYER=fx_layer MQ_PROBE=fx_probe)
endif()
