# Runs a harness program (examples/harness) and checks what it writes.
#
# Over a deck: the program writes its results file, which must match the
# expected results.
#   cmake [-DRUNNER=...] [-DRUNNER_OPTION=...] -DPROGRAM=... -DDECK=... -DRESULTS=...
#         -DEXPECTED=... [-DVERIFY=ltcgroup] -P run_harness.cmake
# With RESULTS_WRITTEN=ON and no PROGRAM, the program has already run
# (windows/run_dll_checks.cmake: the C harness against the Windows DLL,
# inside the one Windows program of those checks) and only RESULTS is
# checked.
# Its struct declarations: PROGRAM --layout must print what the library's
# own table program prints.
#   cmake [-DRUNNER=...] -DPROGRAM=... -DLAYOUT_TABLE=ltc_struct_layout -P run_harness.cmake
# Its function declarations: PROGRAM --calls DECK RESULTS must write what the
# C harness (CALLS_REFERENCE, compiled from the header) writes.
#   cmake [-DRUNNER=...] -DPROGRAM=... -DCALLS_REFERENCE=ltc_harness -DDECK=... -DRESULTS=...
#         -P run_harness.cmake
#
# RUNNER (and its RUNNER_OPTION) starts the program: mono for a .NET program.
cmake_policy(VERSION 3.20)
if(NOT DEFINED PROGRAM AND NOT RESULTS_WRITTEN)
  message(FATAL_ERROR "run_harness.cmake needs -DPROGRAM=...")
endif()
set(run ${RUNNER} ${RUNNER_OPTION} ${PROGRAM})

if(DEFINED LAYOUT_TABLE)
  execute_process(COMMAND ${LAYOUT_TABLE} OUTPUT_VARIABLE table RESULT_VARIABLE table_rc)
  execute_process(COMMAND ${run} --layout OUTPUT_VARIABLE mine RESULT_VARIABLE mine_rc ERROR_VARIABLE mine_err)
  if(NOT table_rc EQUAL 0 OR NOT mine_rc EQUAL 0)
    message(FATAL_ERROR "--layout failed: table ${table_rc}, harness ${mine_rc}\n${mine}${mine_err}")
  endif()
  string(REPLACE "\r" "" mine "${mine}")
  if(table STREQUAL "")
    message(FATAL_ERROR "${LAYOUT_TABLE} printed nothing")
  endif()
  if(NOT table STREQUAL mine)
    # The lines that differ, the library's first.
    string(REPLACE "\n" ";" table_lines "${table}")
    string(REPLACE "\n" ";" mine_lines "${mine}")
    set(report "")
    foreach(line IN LISTS table_lines)
      if(NOT line IN_LIST mine_lines)
        string(APPEND report "  library: ${line}\n")
      endif()
    endforeach()
    foreach(line IN LISTS mine_lines)
      if(NOT line IN_LIST table_lines)
        string(APPEND report "  harness: ${line}\n")
      endif()
    endforeach()
    message(FATAL_ERROR "the harness's structs are not laid out as the library's:\n${report}"
                        "(or in another order: compare ${PROGRAM} --layout with ${LAYOUT_TABLE})")
  endif()
  message(STATUS "layout as the library's")
  return()
endif()

if(DEFINED CALLS_REFERENCE)
  foreach(var DECK RESULTS)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "run_harness.cmake needs -D${var}=...")
    endif()
  endforeach()
  set(reference "${RESULTS}.reference")
  file(REMOVE "${RESULTS}" "${reference}")
  execute_process(COMMAND ${CALLS_REFERENCE} --calls "${DECK}" "${reference}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CALLS_REFERENCE} --calls failed (exit status ${rc})\n${err}")
  endif()
  execute_process(COMMAND ${run} --calls "${PATH_PREFIX}${DECK}" "${PATH_PREFIX}${RESULTS}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${RESULTS}")
    message(FATAL_ERROR "${PROGRAM} --calls failed (exit status ${rc})\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${reference}" "${RESULTS}" RESULT_VARIABLE differ)
  if(differ)
    find_program(diff_program diff)
    if(diff_program)
      execute_process(COMMAND ${diff_program} "${reference}" "${RESULTS}" OUTPUT_VARIABLE difference)
      string(SUBSTRING "${difference}" 0 4000 difference)
    endif()
    message(FATAL_ERROR "what the harness's declarations give differs from what the C header's give "
                        "(< C, > harness):\n${difference}")
  endif()
  message(STATUS "every one-line function gives what it gives in C")
  return()
endif()

foreach(var DECK RESULTS EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_harness.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${EXPECTED}")
  message(FATAL_ERROR "no expected results ${EXPECTED}: build the native tree first (scripts/test.sh does)")
endif()
if(NOT RESULTS_WRITTEN)
  file(REMOVE "${RESULTS}")
  execute_process(COMMAND ${run} "${DECK}" "${RESULTS}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the harness failed (exit status ${rc})")
  endif()
endif()
if(NOT EXISTS "${RESULTS}")
  message(FATAL_ERROR "the harness wrote no ${RESULTS}")
endif()

# The comparison with the expected results: `ltcgroup verify` where VERIFY
# names an ltcgroup, else byte for byte.
if(VERIFY)
  execute_process(COMMAND ${VERIFY} verify "${EXPECTED}" "${RESULTS}"
    RESULT_VARIABLE verify_rc OUTPUT_VARIABLE verify_out ERROR_VARIABLE verify_out)
  message(STATUS "${verify_out}")
  if(NOT verify_rc EQUAL 0)
    message(FATAL_ERROR "ltcgroup verify: the results differ from ${EXPECTED} (exit status ${verify_rc})")
  endif()
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${RESULTS}" RESULT_VARIABLE differ)
  if(differ)
    find_program(diff_program diff)
    if(diff_program)
      execute_process(COMMAND ${diff_program} "${EXPECTED}" "${RESULTS}" OUTPUT_VARIABLE difference)
      string(SUBSTRING "${difference}" 0 4000 difference)
    endif()
    message(FATAL_ERROR "${RESULTS} differs from ${EXPECTED}\n${difference}")
  endif()
endif()
message(STATUS "results as expected")
