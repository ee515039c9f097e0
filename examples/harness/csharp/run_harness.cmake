# Runs the C# harness over DECK into RESULTS and checks RESULTS: with
# ltcgroup verify against EXPECTED when it is given, else against rows made
# from ltcgroup's own output for DECK.
execute_process(COMMAND ${MONO} ${HARNESS} ${DECK} ${RESULTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Harness.exe ${DECK} ${RESULTS} exited with ${status}")
endif()

if(EXPECTED)
  set(check ${LTCGROUP} verify ${EXPECTED} ${RESULTS})
else()
  set(check ${PYTHON} ${STANDIN} ${LTCGROUP} ${DECK} ${RESULTS})
endif()
execute_process(COMMAND ${check} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RESULTS} does not match the expected results (${status})")
endif()
