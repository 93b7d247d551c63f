# Renders draw transitions and effects through the shipped effect modules,
# found in the program folder as the program finds them.
if(TARGET media_tests)
  add_dependencies(media_tests montaq_plugins)
endif()
