# Runs the DLL's checks that one Windows program covers (dll_harness: the
# case table and calling convention, the MSVC import library, the C harness
# over the deck) in one Wine process, then compares what that program wrote
# with the native programs' results, and reports each check by name.
#   cmake -DWINE=run_wine.sh [-DWINE_OPTION=--win64] -DHARNESS=dll_harness.exe
#         -DDLL=ltcgrouper.dll -DCASES=dll_cases.txt -DOUT_DIR=...
#         [-DMSVC_HOST=msvc_host.dll -DNATIVE_GROUP_SAMPLE=group_sample -DSAMPLE=assessments.txt]
#         [-DC_HARNESS=ltc_harness.dll -DDECK=deck.txt -DEXPECTED=expected.csv [-DVERIFY=ltcgroup]]
#         -P run_dll_checks.cmake
# Windows paths are the Unix ones on Wine's drive Z:.
foreach(var WINE HARNESS DLL CASES OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_dll_checks.cmake needs -D${var}=...")
  endif()
endforeach()

set(checks dll_cases)
set(args "Z:${DLL}" "Z:${CASES}")
set(msvc_output ${OUT_DIR}/msvc_host_output.txt)
set(results ${OUT_DIR}/results_c.csv)
if(DEFINED MSVC_HOST)
  list(APPEND checks msvc_import_library)
  list(APPEND args --msvc-host "Z:${MSVC_HOST}" "Z:${SAMPLE}" "Z:${msvc_output}")
  file(REMOVE ${msvc_output})
endif()
if(DEFINED C_HARNESS)
  list(APPEND checks harness_c_dll_deck)
  list(APPEND args --c-harness "Z:${C_HARNESS}" "Z:${DECK}" "Z:${results}")
  file(REMOVE ${results})
endif()

execute_process(COMMAND "${WINE}" ${WINE_OPTION} "${HARNESS}" ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")

# Each check: what dll_harness said of it ("NAME: passed", "NAME: ran" when
# its output is compared here, else failed), then the comparison.
set(failed "")
foreach(check IN LISTS checks)
  if(out MATCHES "(^|\n)${check}: (passed|ran)\n")
    set(said ${CMAKE_MATCH_2})
  else()
    set(said FAILED)
  endif()
  set(why "")
  if(said STREQUAL "FAILED")
    set(why "dll_harness (exit status ${rc}): see its FAIL lines above")
  elseif(check STREQUAL "msvc_import_library")
    execute_process(COMMAND ${CMAKE_COMMAND} -DWINDOWS_OUTPUT=${msvc_output}
                            -DNATIVE_EXE=${NATIVE_GROUP_SAMPLE} -DINPUT=${SAMPLE}
                            -P ${CMAKE_CURRENT_LIST_DIR}/compare_sample.cmake
      RESULT_VARIABLE compare_rc OUTPUT_VARIABLE compare_out ERROR_VARIABLE compare_out)
    string(STRIP "${compare_out}" compare_out)
    message("${compare_out}")
    if(NOT compare_rc EQUAL 0)
      set(why "msvc_host.dll's output differs from the native group_sample's (above)")
    endif()
  elseif(check STREQUAL "harness_c_dll_deck")
    execute_process(COMMAND ${CMAKE_COMMAND} -DRESULTS_WRITTEN=ON -DDECK=${DECK} -DRESULTS=${results}
                            -DEXPECTED=${EXPECTED} -DVERIFY=${VERIFY}
                            -P ${CMAKE_CURRENT_LIST_DIR}/../tests/harness/run_harness.cmake
      RESULT_VARIABLE compare_rc OUTPUT_VARIABLE compare_out ERROR_VARIABLE compare_out)
    string(STRIP "${compare_out}" compare_out)
    message("${compare_out}")
    if(NOT compare_rc EQUAL 0)
      set(why "the C harness's results differ from ${EXPECTED} (above)")
    endif()
  endif()
  if(why STREQUAL "")
    message(STATUS "${check}: passed")
  else()
    message(STATUS "${check}: FAILED: ${why}")
    list(APPEND failed ${check})
  endif()
endforeach()

# A fault that none of the checks reported (a crash at the end, say).
if(NOT rc EQUAL 0 AND failed STREQUAL "")
  message(FATAL_ERROR "dll_harness exited with status ${rc}, though no check failed")
endif()
if(NOT failed STREQUAL "")
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "failed: ${failed}")
endif()
