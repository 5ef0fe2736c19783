# Registers one test per GoogleTest suite of a test program: "<layer>.<Suite>" runs the program
# with --gtest_filter=<Suite>.*. A sanitized test program costs about a third of a second to start
# and end, which one process per case paid hundreds of times; a suite shares one process instead.
# The suites are listed when ctest starts (the program lists its own tests), so a new suite needs
# no CMake change. Run one case with the program itself: test_<layer> --gtest_filter=Suite.Case.

# qv_suite_tests(<target> <label> [ENVIRONMENT <list>] [SLOW <suite>...])
# SLOW names the suites that take tens of seconds: ctest starts them first, so that no core waits
# alone for one of them at the end of a parallel run.
function(qv_suite_tests target label)
  cmake_parse_arguments(arg "" "" "ENVIRONMENT;SLOW" ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
"set(program \"$<TARGET_FILE:${target}>\")
set(label \"${label}\")
set(environment \"${arg_ENVIRONMENT}\")
set(slow \"${arg_SLOW}\")
include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ListSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
