# Reads the DLL's export and import tables and requires exactly the functions
# of the public header under their plain names (kx_cf_getcode12, the two
# explain functions and ltc_version, no decorated name@N), and the two system imports
# KERNEL32.dll and msvcrt.dll.
#   cmake -DOBJDUMP=... -DDLL=... -P check_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

# Exports: the rows after "[Ordinal/Name Pointer] Table", e.g. "\t[   0] kx_cf_getcode12".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no export name table in ${DLL}")
endif()
string(SUBSTRING "${dump}" ${at} -1 tail)
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${tail}")
set(exports "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\n\t\\[ *[0-9]+\\] " "" name "${row}")
  list(APPEND exports "${name}")
endforeach()

# Imports: "\tDLL Name: KERNEL32.dll".
string(REGEX MATCHALL "DLL Name: [^\n]+" import_rows "${dump}")
set(imports "")
foreach(row IN LISTS import_rows)
  string(REPLACE "DLL Name: " "" name "${row}")
  list(APPEND imports "${name}")
endforeach()
list(SORT imports CASE INSENSITIVE)

message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
list(SORT exports)
if(NOT exports STREQUAL "kx_cf_getcode12;ltc_explain;ltc_layout_field;ltc_version")
  message(FATAL_ERROR "expected the exports kx_cf_getcode12, ltc_explain, ltc_layout_field and ltc_version, found: ${exports}")
endif()
if(NOT imports STREQUAL "KERNEL32.dll;msvcrt.dll")
  message(FATAL_ERROR "expected the imports KERNEL32.dll and msvcrt.dll, found: ${imports}")
endif()
