# The harness's --layout must be the C compiler's layout, byte for byte.
execute_process(COMMAND ${MONO} ${HARNESS} --layout OUTPUT_VARIABLE declared RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Harness.exe --layout exited with ${status}")
endif()
execute_process(COMMAND ${LAYOUT} OUTPUT_VARIABLE library RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${LAYOUT} exited with ${status}")
endif()
if(NOT declared STREQUAL library)
  message(FATAL_ERROR "The C# declarations' layout differs from the library's:\n"
                      "--- C#\n${declared}--- library\n${library}")
endif()
