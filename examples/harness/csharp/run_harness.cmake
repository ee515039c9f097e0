# Runs the C# harness over DECK into RESULTS and checks RESULTS with
# ltcgroup verify against EXPECTED.
execute_process(COMMAND ${MONO} ${HARNESS} ${DECK} ${RESULTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Harness.exe ${DECK} ${RESULTS} exited with ${status}")
endif()

execute_process(COMMAND ${LTCGROUP} verify ${EXPECTED} ${RESULTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RESULTS} does not match the expected results (${status})")
endif()
