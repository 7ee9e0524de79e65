# mx_library(NAME SOURCES ... DEPS ...): a static library of one source folder.
function(mx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# mx_test(NAME SOURCES ... DEPS ... [LABELS label]): one GoogleTest program whose tests ctest runs one by one.
# Its label picks out groups of programs: display (windows on a private X server; the only tests CI runs a
# second time), thread (also run under the thread checker by scripts/tsan.sh).
function(mx_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  set(labels display thread)
  if(ARG_LABELS AND NOT ARG_LABELS IN_LIST labels)
    # gtest_discover_tests passes its properties on as one flat list, so a program carries one label.
    message(FATAL_ERROR "mx_test(${name}): LABELS takes one of: ${labels}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} mx_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    MX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 LABELS ${ARG_LABELS})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
