# Run by ctest for each test program (see SuiteTests.cmake): lists the program's suites and adds a
# test for each. A program that cannot list its tests becomes one failing test of that name, so a
# missing or broken program is never a silently smaller run.
if(NOT EXISTS "${program}")
  add_test("${label}.NotBuilt" "${program}")
  return()
endif()
execute_process(COMMAND "${program}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
  add_test("${label}.CannotList" "${program}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends with a dot (a typed suite adds a comment).
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(REPLACE "/" "_" name "${suite}")
    add_test("${label}.${name}" "${program}" "--gtest_filter=${suite}.*")
    set_tests_properties("${label}.${name}" PROPERTIES LABELS "${label}" ENVIRONMENT "${environment}")
    list(FIND slow "${suite}" at)
    if(NOT at EQUAL -1)
      set_tests_properties("${label}.${name}" PROPERTIES COST 100)
    endif()
  endif()
endforeach()
