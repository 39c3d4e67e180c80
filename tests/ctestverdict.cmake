# Runs ctest on one test registered in TESTS_FOLDER, as a continuous-integration run does
# (CI=true), with MISSING_VARIABLE pointing at MISSING_VALUE, a folder that is not there,
# and fails unless ctest reports that test as failed and its run as failed: a skip there
# would let the whole run pass without the test having run.
# cmake -DTESTS_FOLDER=... -DREGISTERED_TEST=... -DMISSING_VARIABLE=... -DMISSING_VALUE=... -P ctestverdict.cmake
foreach(variable TESTS_FOLDER REGISTERED_TEST MISSING_VARIABLE MISSING_VALUE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ctestverdict.cmake needs -D${variable}=...")
  endif()
endforeach()
if(EXISTS "${MISSING_VALUE}")
  message(FATAL_ERROR "${MISSING_VALUE} exists: the case of a missing folder cannot be shown")
endif()

# The nested run writes its records under TESTS_FOLDER/Testing, apart from the outer run's.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env CI=true "${MISSING_VARIABLE}=${MISSING_VALUE}"
          ${CMAKE_CTEST_COMMAND} --test-dir "${TESTS_FOLDER}" -R "^${REGISTERED_TEST}$"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")

if(status EQUAL 0)
  message(FATAL_ERROR "ctest passed the run although ${MISSING_VARIABLE} names a missing folder under CI=true")
endif()
if(NOT output MATCHES "${REGISTERED_TEST} [.]+[*]+Failed")
  message(FATAL_ERROR "ctest did not report ${REGISTERED_TEST} as failed")
endif()
if(NOT output MATCHES "0% tests passed, 1 tests failed out of 1")
  message(FATAL_ERROR "ctest did not run ${REGISTERED_TEST} alone")
endif()
