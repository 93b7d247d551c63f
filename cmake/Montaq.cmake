# Project-wide helpers. Every library is one folder; its sources are the
# .cpp files of that folder (new files are picked up at the next build).

set(MONTAQ_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# montaq_no_undefined(<target>)
# Every symbol a shared module needs must be found when it is linked, so a
# missing one fails the build, not the first load. Clang's sanitizer
# runtimes leave their symbols to the program, so not there.
function(montaq_no_undefined target)
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "sanitize"))
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()

# montaq_include_root(<target> <PUBLIC|INTERFACE>)
# Gives a library an include root of its own that holds only its folder, under
# the name its users write ("toolbox/Memory.h", "storage/container/Container.h").
# A library therefore sees the headers of itself and of the libraries it links,
# and an include of any other layer fails to compile. The root is a folder of
# the build tree with one link to the library's source folder.
function(montaq_include_root name scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^(platform|src|apps/montaq)/" "" inc "${rel}")
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${inc} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${inc})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${inc} SYMBOLIC)
  endif()
  target_include_directories(${name} ${scope} ${root})
  set_property(GLOBAL APPEND PROPERTY MONTAQ_LAYERS "${name} ${inc} ${rel}")
endfunction()

# montaq_declare_deps(<target> <deps...>)
# Records a library's direct dependencies for the layering check
# (scripts/check-layering), which compares them with what its files include.
function(montaq_declare_deps name)
  string(REPLACE ";" "," deps "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY MONTAQ_LAYER_DEPS "${name} ${deps}")
endfunction()

# montaq_write_layers()
# Writes what the layering check reads: one line per library with its name,
# include prefix, source folder and direct dependencies.
function(montaq_write_layers)
  get_property(layers GLOBAL PROPERTY MONTAQ_LAYERS)
  get_property(deps GLOBAL PROPERTY MONTAQ_LAYER_DEPS)
  set(text "")
  foreach(l IN LISTS layers)
    string(REPLACE " " ";" parts "${l}")
    list(GET parts 0 name)
    set(d "")
    foreach(e IN LISTS deps)
      string(REPLACE " " ";" dparts "${e}")
      list(GET dparts 0 dname)
      if(dname STREQUAL name)
        list(LENGTH dparts n)
        if(n GREATER 1)
          list(GET dparts 1 d)
        endif()
      endif()
    endforeach()
    string(APPEND text "${l} ${d}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}")
endfunction()

# montaq_unity(<target> <batch size>)
# Compiles the target's C++ files in batches (a unity build), each batch a
# file of the build tree that includes its members by their path relative to
# itself, not by where the checkout is: a fresh clone's batches are then the
# same text as an earlier clone's, so the compiler cache answers them from
# the files' contents alone, without running the preprocessor first. The
# batches are made once the folder's build lines are all read, so files added
# to the target later (target_sources) and files marked
# SKIP_UNITY_BUILD_INCLUSION (compiled on their own) count. __FILE__ in a
# batched file reads ./<path in the checkout>, as in a file compiled alone.
function(montaq_unity name batch)
  # A deferred call reads its variables when it runs: the names go in as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL montaq_unity_batches ${name} ${batch})")
endfunction()

function(montaq_unity_batches name batch)
  get_target_property(srcs ${name} SOURCES)
  get_target_property(srcdir ${name} SOURCE_DIR)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/batches/${name})
  set(members "")
  set(others "")
  foreach(entry IN LISTS srcs)
    set(s ${entry})
    if(NOT IS_ABSOLUTE ${s})
      set(s ${srcdir}/${s})
    endif()
    set(member OFF)
    if(s MATCHES "[.]cpp$")
      get_source_file_property(skip ${s} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(generated ${s} GENERATED)
      if(NOT skip AND NOT generated)
        set(member ON)
      endif()
    endif()
    if(member)
      list(APPEND members ${s})
    else()
      list(APPEND others ${entry})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  set(batches "")
  set(head "// Files of ${name} compiled as one.\n")
  set(text "${head}")
  set(index 0)
  set(inBatch 0)
  foreach(s IN LISTS members)
    file(RELATIVE_PATH rel ${dir} ${s})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR inBatch "${inBatch} + 1")
    if(inBatch EQUAL batch)
      file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${text}" @ONLY)
      list(APPEND batches ${dir}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(inBatch 0)
      set(text "${head}")
    endif()
  endforeach()
  if(inBatch GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${text}" @ONLY)
    list(APPEND batches ${dir}/batch_${index}.cpp)
  endif()
  # The members leave the target (not the folder: another target of it may
  # compile one of them on its own), the batches take their place.
  set_property(TARGET ${name} PROPERTY SOURCES ${others} ${batches})
  # The members' __FILE__ as the whole build names files (the top-level
  # -fmacro-prefix-map): the batch folder's way up to the checkout is left off.
  file(RELATIVE_PATH up ${dir} ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" up "${up}")
  target_compile_options(${name} PRIVATE -fmacro-prefix-map=${dir}/${up}/=./)
endfunction()

# How many source files of a library are compiled together as one (a unity
# build): the headers every file of a library shares, the standard library's
# and Qt's, are then parsed once for the batch. Two files of one library
# therefore never define the same name at file scope, not even in an
# anonymous namespace, nor leave a macro defined. 0 compiles each file on its
# own (a developer's choice when one file is edited again and again).
set(MONTAQ_UNITY_BATCH 8 CACHE STRING "Library source files compiled together as one (0: each on its own)")

# montaq_library(<target> [SEPARATE_FILES [<files...>]] [DEPS <targets...>]
#                [PRIVATE_DEPS <targets...>] [SUBDIRS <dirs...>])
# SEPARATE_FILES compiles each file on its own, for the libraries whose files
# still share a file-scope name; with file names (relative to the library's
# folder) only those files are compiled on their own, the rest in batches.
function(montaq_library name)
  cmake_parse_arguments(ARG "" "" "SEPARATE_FILES;DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
  set(all_separate OFF)
  if("SEPARATE_FILES" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set(all_separate ON)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(d IN LISTS ARG_SUBDIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${more})
  endforeach()
  add_library(${name} STATIC ${srcs})
  if(MONTAQ_UNITY_BATCH GREATER 0 AND NOT all_separate)
    montaq_unity(${name} ${MONTAQ_UNITY_BATCH})
    foreach(f IN LISTS ARG_SEPARATE_FILES)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
        message(FATAL_ERROR "${name}: SEPARATE_FILES names ${f}, which is not there")
      endif()
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    # As in the test programs: GCC takes every file after the first of a
    # batch for a header.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  montaq_include_root(${name} PUBLIC)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MONTAQ_WARNINGS}>)
  # Every library may state its invariants with MQ_ASSERT.
  target_link_libraries(${name} PUBLIC platform_base ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  montaq_declare_deps(${name} platform_base ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# montaq_test_compile_options(<target>)
# What every test program compiles with. They must all agree, since they
# share one precompiled header (montaq_test_pch below), and a header built
# with other code-generation flags is silently ignored by the compiler.
function(montaq_test_compile_options name)
  target_compile_options(${name} PRIVATE ${MONTAQ_WARNINGS} -Winvalid-pch)
  # Programs that link Qt must be compiled as position-independent code,
  # not merely as a position-independent executable; all test programs are,
  # so that one precompiled header fits every one of them.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIC)
  # Test code itself need not be optimised or carry full debug information
  # in the default build (the libraries under test keep theirs); that saves
  # about a third of what each test file costs to compile.
  # At that level GCC's string-copy bounds checks report copies inside
  # std::string that cannot happen; the libraries keep the checks.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1 -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread>)
  # ccache caches nothing compiled with a precompiled header unless told
  # that the header's macros and __TIME__ may be taken as they were when it
  # was built; without this every test file is compiled anew every time.
  if(MONTAQ_TEST_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# montaq_built_files(<target> <NAME>=<built target>...)
# Gives a program of the tests or benchmarks the files other targets of the
# build make, each as a macro NAME holding its path below the build's top
# folder (testsupport::InBuild makes it whole), so that no object of the
# program holds where the build is.
function(montaq_built_files name)
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 macro)
    list(GET parts 1 built)
    target_compile_definitions(${name} PRIVATE
      ${macro}="$<PATH:RELATIVE_PATH,$<TARGET_FILE:${built}>,${CMAKE_BINARY_DIR}>")
    add_dependencies(${name} ${built})
  endforeach()
endfunction()

# Whether the test programs share a precompiled header of the test framework.
# GCC's serves the compiler cache in a clone at any folder. Clang's holds the
# checkout's folder, and its users are compiled with its absolute path, so in
# a fresh clone elsewhere every test file missed the cache (the sanitizer
# build took four times as long); and with the test files compiled in batches
# it saved clang next to nothing (a batch 13.2 s with it, 13.1 s without; a
# file compiled on its own 1.6 s against 4.1 s, and there are 15 such).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MONTAQ_TEST_PCH ON)
else()
  set(MONTAQ_TEST_PCH OFF)
endif()

# montaq_test_pch()
# The program that builds the test framework's precompiled header once for
# every test program (it runs no test of its own); none without one.
function(montaq_test_pch)
  if(NOT MONTAQ_TEST_PCH)
    return()
  endif()
  add_executable(montaq_test_pch ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledHeader.cpp)
  set_target_properties(montaq_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(montaq_test_pch PRIVATE test_support GTest::gtest GTest::gtest_main
    Threads::Threads)
  montaq_test_compile_options(montaq_test_pch)
  target_precompile_headers(montaq_test_pch PRIVATE <gtest/gtest.h>)
  # The compiler cache hashes a precompiled header (some 90 MB) for every
  # file compiled with it, half a second each, most of what a test file's
  # hit costs; given the header's checksum beside it, it hashes that instead.
  # The checksum is of the header's contents, and every test file waits for
  # it (montaq_test), so it is never one of an earlier header.
  set(header ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/montaq_test_pch.dir/cmake_pch.hxx.gch)
  add_custom_command(OUTPUT ${header}.sum
    COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -P ${PROJECT_SOURCE_DIR}/cmake/HeaderChecksum.cmake
    DEPENDS ${header} ${PROJECT_SOURCE_DIR}/cmake/HeaderChecksum.cmake
    VERBATIM)
  add_custom_target(montaq_test_pch_sum DEPENDS ${header}.sum)
  add_dependencies(montaq_test_pch_sum montaq_test_pch)
endfunction()

# How many shards each test program runs as in a sanitizer build.
set(MONTAQ_SANITIZER_TEST_SHARDS 4 CACHE STRING "Shards of each test program under the sanitizers")

# The test programs that take longest, longest first, with the share of the
# suite's time each takes. Their tests are started before the others' (ctest
# starts the highest COST first when it has no times from an earlier run, as
# in a fresh clone): one of them started last would run alone at the end while
# the other cores idle. Under the sanitizers the longest also runs as more
# shards, so that no single shard is that long.
set(MONTAQ_LONG_TEST_PROGRAMS monitor_tests=400 media_tests=150 app_tests=60 capture_tests=50
  dvlib_interop_tests=35 editing_tests=25)

# montaq_test_cost(<program> <cost variable>)
# The program's COST from the list above, or nothing.
function(montaq_test_cost name out)
  set(cost "")
  foreach(pair IN LISTS MONTAQ_LONG_TEST_PROGRAMS)
    if(pair MATCHES "^${name}=([0-9]+)$")
      set(cost ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${cost} PARENT_SCOPE)
endfunction()

# How many test files are compiled together as one (a unity build): the
# headers of the library under test, Qt's and the test framework's templates
# are then compiled once for the batch instead of once per file, which cuts
# the test programs' compile time about five times over.
set(MONTAQ_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together as one")

# montaq_test(<target> [SEPARATE_FILES] [DEPS <targets...>] [LABELS <labels...>])
# One test program per library, from the .cpp files of the current folder,
# with the shared test support (tests/support, which also gives the build's
# paths: support/TestPaths.h).
# Its files are compiled in batches (above), so two files of one program must
# not define the same name at file scope, not even in an anonymous namespace;
# SEPARATE_FILES compiles each file on its own, for the programs whose files
# still do.
function(montaq_test name)
  cmake_parse_arguments(ARG "SEPARATE_FILES" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  if(NOT ARG_SEPARATE_FILES)
    montaq_unity(${name} ${MONTAQ_TEST_UNITY_BATCH})
    # In a batch GCC takes every file after the first for a header, and warns
    # of each fixture whose base sits in that file's anonymous namespace.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support test_environment GTest::gtest
    GTest::gtest_main Threads::Threads)
  montaq_test_compile_options(${name})
  # The test framework's header is the heaviest part of most test files: it
  # is compiled once for the whole suite and every test program reuses it.
  # Without that header every test file still sees the framework, as with it.
  if(MONTAQ_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM montaq_test_pch)
    add_dependencies(${name} montaq_test_pch_sum)
    # The cache reads the header's checksum (montaq_test_pch), not the header.
    # It keeps what it cached with the header itself apart (a namespace of
    # its own): it would otherwise go on answering from those entries, each
    # still hashing the whole header.
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
      set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
        "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;CCACHE_PCH_EXTSUM=1;CCACHE_NAMESPACE=test-header-sum;${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
  else()
    target_compile_options(${name} PRIVATE -include gtest/gtest.h)
  endif()
  if(TARGET montaq_resources)
    add_dependencies(${name} montaq_resources)
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  montaq_test_cost(${name} cost)
  if(CMAKE_CXX_FLAGS MATCHES "sanitize")
    # Under the sanitizers starting a test program costs more than most of
    # its tests, so each program runs as a few shards of its tests, each
    # shard in one process, rather than as one process per test; the longest
    # program as twice as many.
    set(shards ${MONTAQ_SANITIZER_TEST_SHARDS})
    if(cost GREATER_EQUAL 400)
      math(EXPR shards "${shards} * 2")
    endif()
    foreach(shard RANGE 1 ${shards})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}/${shard} COMMAND ${name})
      set_tests_properties(${name}/${shard} PROPERTIES LABELS "${labels}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
        ENVIRONMENT_MODIFICATION "MONTAQ_APP_DIR=set:${MONTAQ_APP_DIR}")
      if(cost)
        set_tests_properties(${name}/${shard} PROPERTIES COST ${cost})
      endif()
    endforeach()
    return()
  endif()
  set(cost_property "")
  if(cost)
    # Below the acceptance sessions and the X server tests, which mostly
    # wait and so are started before everything else.
    math(EXPR cost "${cost} / 8")
    set(cost_property COST ${cost})
  endif()
  # Parameterised tests are named by their name generator alone
  # (Suite/Test.Case/Name), never by a dump of the parameter's bytes.
  # Listing a program's tests happens before its tests run, while the machine
  # may be busy with others: the default of 5 s aborted a whole run at a high
  # load.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${labels}"
      # Two properties, since a list inside one does not survive discovery.
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "MONTAQ_APP_DIR=set:${MONTAQ_APP_DIR}"
      ${cost_property})
endfunction()
