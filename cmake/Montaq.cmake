# Project-wide helpers. Every library is one folder; its sources are the
# .cpp files of that folder (new files are picked up at the next build).

set(MONTAQ_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# montaq_library(<target> [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [SUBDIRS <dirs...>])
function(montaq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(d IN LISTS ARG_SUBDIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${more})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MONTAQ_WARNINGS}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# montaq_test(<target> [DEPS <targets...>] [LABELS <labels...>])
# One test program per library, from the .cpp files of the current folder.
function(montaq_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${MONTAQ_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    MQ_APP_DIR="${MONTAQ_APP_DIR}"
    MQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MQ_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
  if(TARGET montaq_resources)
    add_dependencies(${name} montaq_resources)
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MONTAQ_APP_DIR=${MONTAQ_APP_DIR}")
endfunction()
