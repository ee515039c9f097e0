# Runs the example program group_sample twice on the same file: the Windows
# one, linked against the DLL's import library and started under Wine, and
# the native one; requires the same output bytes (group codes and CP949
# messages, one line per input line).
#   cmake -DWINE=run_wine.sh [-DWINE_OPTION=--win64] -DDLL_DIR=... -DWINDOWS_EXE=...
#         -DNATIVE_EXE=... -DINPUT=... -P compare_sample.cmake
# With WINDOWS_OUTPUT instead of WINE, DLL_DIR and WINDOWS_EXE: what a
# Windows program already wrote there (windows/run_dll_checks.cmake) is
# compared.
if(DEFINED WINDOWS_OUTPUT)
  set(needed NATIVE_EXE INPUT)
else()
  set(needed WINE DLL_DIR WINDOWS_EXE NATIVE_EXE INPUT)
endif()
foreach(var IN LISTS needed)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compare_sample.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${NATIVE_EXE}")
  message(FATAL_ERROR "no native ${NATIVE_EXE}: build the native tree first (scripts/test.sh does)")
endif()

execute_process(COMMAND "${NATIVE_EXE}" "${INPUT}"
  OUTPUT_VARIABLE native RESULT_VARIABLE native_rc ERROR_VARIABLE native_err)
if(DEFINED WINDOWS_OUTPUT)
  if(NOT EXISTS "${WINDOWS_OUTPUT}")
    message(FATAL_ERROR "no ${WINDOWS_OUTPUT}: the Windows program wrote nothing")
  endif()
  file(READ "${WINDOWS_OUTPUT}" windows)
  set(windows_rc 0)
else()
  # The DLL is found through Wine's PATH.
  set(ENV{WINEPATH} "Z:${DLL_DIR}")
  execute_process(COMMAND "${WINE}" ${WINE_OPTION} "${WINDOWS_EXE}" "Z:${INPUT}"
    OUTPUT_VARIABLE windows RESULT_VARIABLE windows_rc)
endif()
if(NOT native_rc EQUAL 0 OR NOT windows_rc EQUAL 0)
  message(FATAL_ERROR "group_sample failed: native ${native_rc}, Windows ${windows_rc}\n${windows}")
endif()

# run_wine.sh gives the program's standard output and error together, the
# count line ("89 lines: ...", standard error) wherever it fell; the native
# program's is on its standard error.
set(count_line "[0-9]+ lines: [0-9]+ accepted, [0-9]+ rejected\n")
string(REGEX MATCH "${count_line}" windows_count "${windows}")
string(REGEX REPLACE "${count_line}" "" windows "${windows}")
string(REGEX REPLACE "[^\n]" "" newlines "${native}")
string(LENGTH "${newlines}" n)
message(STATUS "${n} result lines; native: ${native_err}")
if(n EQUAL 0 OR NOT native STREQUAL windows OR NOT native_err STREQUAL windows_count)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sample_native.txt "${native}${native_err}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sample_windows.txt "${windows}${windows_count}")
  message(FATAL_ERROR "the outputs differ: see sample_native.txt and sample_windows.txt in ${CMAKE_CURRENT_BINARY_DIR}")
endif()
