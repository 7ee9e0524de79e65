# mx_library(NAME SOURCES ... DEPS ...): a static library of one source folder.
function(mx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  # A library's files each parse much the same headers: compiled eight at a time as one file, a library took half
  # the processor time. A file whose helpers clash with another's is marked to compile alone (its folder's
  # CMakeLists, SKIP_UNITY_BUILD_INCLUSION).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${MX_UNITY_LIBS} UNITY_BUILD_BATCH_SIZE 8)
  # Grouped, a file is no longer the main file, so a class of its own with a member of its anonymous namespace
  # would be warned about.
  if(MX_UNITY_LIBS)
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Test programs. Each program links the libraries once and is started by ctest once a test, each test in a process
# of its own, so a folder's tests cost no link of their own: a hundred programs, each linking most libraries, had
# been a good part of every build. tests/CMakeLists.txt declares the programs (mx_test_program) and which program a
# folder's tests go into (mx_test_folder).
#
# mx_test_program(NAME [LABELS label]): one GoogleTest program. Its label picks out a group of tests: display
# (windows on a private X server; the only tests CI runs a second time), thread (also run under the thread checker
# by scripts/tsan.sh). gtest_discover_tests passes its properties on as one flat list, so a program carries one
# label, and tests of different labels live in different programs.
function(mx_test_program name)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  set(labels display thread)
  if(ARG_LABELS AND NOT ARG_LABELS IN_LIST labels)
    message(FATAL_ERROR "mx_test_program(${name}): LABELS takes one of: ${labels}")
  endif()
  add_executable(${name} ${CMAKE_SOURCE_DIR}/tests/support/TestProgram.cpp)
  target_link_libraries(${name} PRIVATE mx_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY MX_TEST_PROGRAMS ${name})
  # scripts/tsan.sh builds and runs the programs of the thread label; it reads their names from the tree it configures.
  if(ARG_LABELS STREQUAL "thread")
    set_property(GLOBAL APPEND PROPERTY MX_THREAD_TEST_PROGRAMS ${name})
    get_property(programs GLOBAL PROPERTY MX_THREAD_TEST_PROGRAMS)
    list(JOIN programs "\n" programs)
    file(WRITE ${CMAKE_BINARY_DIR}/thread-test-programs.txt "${programs}\n")
  endif()
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 LABELS ${ARG_LABELS})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# mx_test_folder(FOLDER PROGRAM [DISPLAY program] [THREAD program]): where the tests of a test folder (relative to
# tests/) go: those of the display or the thread label into the programs named for them, the others into PROGRAM.
function(mx_test_folder folder program)
  cmake_parse_arguments(ARG "" "DISPLAY;THREAD" "" ${ARGN})
  set_property(GLOBAL PROPERTY MX_TEST_PROGRAM_${folder} ${program})
  set_property(GLOBAL PROPERTY MX_TEST_PROGRAM_${folder}_display ${ARG_DISPLAY})
  set_property(GLOBAL PROPERTY MX_TEST_PROGRAM_${folder}_thread ${ARG_THREAD})
endfunction()

# Every test file parses the test framework and much of the standard library: parsed once, into the header every
# test file starts from, they cost a test file a fraction of its build. A header is reused only by files compiled
# with the same flags, so every test file is compiled as the header is (position-independent, with -pthread,
# which some libraries' flags bring and others not, and the warnings of mx_test).
function(mx_test_headers)
  add_library(mx_test_headers OBJECT ${CMAKE_SOURCE_DIR}/tests/support/TestHeaders.cpp)
  target_compile_options(mx_test_headers PRIVATE -pthread -Wno-subobject-linkage ${MX_TEST_CODE_OPTIONS})
  target_link_libraries(mx_test_headers PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(mx_test_headers PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/TestHeaders.h)
endfunction()

# mx_test(NAME SOURCES ... DEPS ... [LABELS label]): test files of a folder, with the libraries they test. NAME is
# a group of the folder's test program (mx_test_folder), which add_dependencies may name (what the group's tests
# start, built before them); LABELS display or thread puts the group into the folder's program of that label.
#
# A folder's groups of one program are compiled together, in one object library of the folder (its pool): a group
# held one or two files, each compiling again what the others did (the libraries' headers, the framework's
# templates), and up to eight files of a pool are compiled as one. A file included there is no longer the main file,
# so its fixtures in an anonymous namespace would each be warned about.
function(mx_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  set(key MX_TEST_PROGRAM_${folder})
  if(ARG_LABELS)
    set(key ${key}_${ARG_LABELS})
  endif()
  get_property(program GLOBAL PROPERTY ${key})
  if(NOT program)
    message(FATAL_ERROR "mx_test(${name}): tests/CMakeLists.txt names no test program for the tests "
                        "of tests/${folder} labelled '${ARG_LABELS}' (mx_test_folder)")
  endif()
  # A helper file that several groups of a program name (a shared fixture) goes into the program once.
  get_property(taken TARGET ${program} PROPERTY MX_TEST_SOURCES)
  set(sources)
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    if(NOT source IN_LIST taken)
      list(APPEND sources ${source})
      set_property(TARGET ${program} APPEND PROPERTY MX_TEST_SOURCES ${source})
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${program}_${folder}" pool)
  if(NOT TARGET ${pool})
    add_library(${pool} OBJECT)
    target_include_directories(${pool} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${pool} PRIVATE
      MX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      MX_BINARY_DIR="${CMAKE_BINARY_DIR}"
      MX_PROGRAM_VERSION="${PROJECT_VERSION}")
    target_compile_options(${pool} PRIVATE -pthread -Wno-subobject-linkage ${MX_TEST_CODE_OPTIONS})
    target_link_libraries(${pool} PUBLIC mx_test_support GTest::gtest GTest::gmock Threads::Threads)
    target_precompile_headers(${pool} REUSE_FROM mx_test_headers)
    set_target_properties(${pool} PROPERTIES UNITY_BUILD ${MX_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
    target_link_libraries(${program} PRIVATE ${pool})
  endif()
  target_sources(${pool} PRIVATE ${sources})
  target_link_libraries(${pool} PUBLIC ${ARG_DEPS})
  # The group's name stays a target, so that what its tests start can be built before them.
  add_custom_target(${name})
  add_dependencies(${pool} ${name})
endfunction()
