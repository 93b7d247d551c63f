montaq_fuzz(plugin_host SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginHostFuzz.cpp DEPS media model)
