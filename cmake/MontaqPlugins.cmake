# Effect modules: shared objects that carry their resources in the ELF
# section .mq_rsrc, which the program reads without loading them.
#
# montaq_add_plugin(<target> KIND effect|host|test OUTPUT <relative path>
#                   SOURCES <files...> RESOURCES <script> [QT] [LINK <targets...>])
# OUTPUT is the module's path under the program folder (test modules: under
# build/tests/plugins), e.g. "Plug-Ins/Filters/Blur.hfx". The sources build
# an OBJECT library <target>_impl, so tests can also link the code
# in-process. Only the entry symbols (MQEntry_*, and probe_* for the test
# plug-in) are exported.
set(MONTAQ_PLUGIN_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/plugin-exports.map CACHE INTERNAL "")
add_custom_target(montaq_plugins)

function(montaq_add_plugin target)
  cmake_parse_arguments(ARG "QT" "KIND;OUTPUT;RESOURCES" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_KIND MATCHES "^(effect|host|test)$" OR NOT ARG_OUTPUT OR NOT ARG_RESOURCES)
    message(FATAL_ERROR "montaq_add_plugin(${target}): KIND, OUTPUT and RESOURCES are needed")
  endif()
  if(ARG_KIND STREQUAL "test")
    set(base ${CMAKE_BINARY_DIR}/tests/plugins)
  else()
    set(base ${MONTAQ_APP_DIR})
  endif()
  get_filename_component(folder "${ARG_OUTPUT}" DIRECTORY)
  get_filename_component(stem "${ARG_OUTPUT}" NAME_WLE)
  get_filename_component(suffix "${ARG_OUTPUT}" LAST_EXT)

  add_library(${target}_impl OBJECT ${ARG_SOURCES})
  set_target_properties(${target}_impl PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target}_impl PRIVATE ${MONTAQ_WARNINGS})
  target_link_libraries(${target}_impl PUBLIC plugin_abi plugin_sdk ${ARG_LINK})
  if(ARG_QT)
    target_link_libraries(${target}_impl PUBLIC Qt6::Gui)
  endif()

  montaq_resource_source(rsrc ${ARG_RESOURCES} SECTION .mq_rsrc)
  add_library(${target} MODULE ${rsrc})
  target_link_libraries(${target} PRIVATE ${target}_impl)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${stem}"
    SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY "${base}/${folder}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${MONTAQ_PLUGIN_EXPORTS}")
  montaq_no_undefined(${target})
  add_dependencies(montaq_plugins ${target})
  # Installed with the program (MontaqInstall.cmake), test modules not.
  if(NOT ARG_KIND STREQUAL "test")
    set_property(GLOBAL APPEND PROPERTY MONTAQ_INSTALLED_PLUGINS "${target}|${folder}")
  endif()
endfunction()
