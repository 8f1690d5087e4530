# One way to declare a library, a test and a benchmark, so that every folder builds alike.

# qs_add_library(<name> SOURCES <files...> [DEPS <targets...>])
# A static library whose folder is its public include directory.
function(qs_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# qs_add_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI])
# A GoogleTest program, run by ctest as one test (one process per library keeps the
# suite quick under the sanitizers). GUI programs get a QApplication, others a
# QCoreApplication (tests/common).
function(qs_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE QsTestMainGui)
  else()
    target_link_libraries(${name} PRIVATE QsTestMainCore)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QS_TEST_ENVIRONMENT}" TIMEOUT 600)
  if(DEFINED QS_TEST_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${QS_TEST_COST_${name}})
  endif()
  set_property(GLOBAL APPEND PROPERTY QS_TEST_TARGETS ${name})
endfunction()

# qs_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
function(qs_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/bench/qsBenchHeap.cpp ${CMAKE_SOURCE_DIR}/bench/qsBenchEnd.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Platform QsBenchMain benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Copies data/ beside the programs on every build (only changed files are copied).
function(qs_copy_program_data)
  add_custom_target(ProgramData ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data ${QS_PROGRAM_DIR}
    COMMENT "Copying shipped data beside the programs")
endfunction()
