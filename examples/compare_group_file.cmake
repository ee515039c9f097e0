# Runs group_file (the batch interface) and group_sample (one
# kx_cf_getcode12 call per line) on the same file: the line numbers, group
# codes, messages and counts must be the same.
#   cmake -DGROUP_FILE=... -DGROUP_SAMPLE=... -DINPUT=... [-DTHREADS=N] -P compare_group_file.cmake
if(NOT DEFINED THREADS)
  set(THREADS 0)
endif()
execute_process(COMMAND ${GROUP_FILE} --threads ${THREADS} ${INPUT}
  OUTPUT_VARIABLE batch ERROR_VARIABLE batch_counts RESULT_VARIABLE batch_rc)
execute_process(COMMAND ${GROUP_SAMPLE} ${INPUT}
  OUTPUT_VARIABLE plain ERROR_VARIABLE plain_counts RESULT_VARIABLE plain_rc)
if(NOT batch_rc EQUAL 0 OR NOT plain_rc EQUAL 0)
  message(FATAL_ERROR "group_file exited ${batch_rc}, group_sample ${plain_rc}\n${batch_counts}")
endif()
if(batch STREQUAL "")
  message(FATAL_ERROR "group_file printed nothing")
endif()
# The first two columns of group_file's rows are group_sample's rows.
string(REGEX REPLACE "([^\t\n]*\t[^\t\n]*)\t[^\n]*" "\\1" batch_short "${batch}")
if(NOT batch_short STREQUAL plain)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/group_file_rows.txt "${batch_short}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/group_sample_rows.txt "${plain}")
  message(FATAL_ERROR "the rows differ: see group_file_rows.txt and group_sample_rows.txt in ${CMAKE_CURRENT_BINARY_DIR}")
endif()
if(NOT batch_counts STREQUAL plain_counts)
  message(FATAL_ERROR "counts differ: group_file ${batch_counts}, group_sample ${plain_counts}")
endif()
message(STATUS "${batch_counts}")
