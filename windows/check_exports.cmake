# Reads the DLL's export and import tables and requires exactly the functions
# of the public headers (include/, every LTC_API function) under their plain
# names (no decorated name@N), and the two system imports KERNEL32.dll and msvcrt.dll.  FORMAT, when given, is the file format the
# DLL must have (pei-i386 or pei-x86-64); DEF, when given, is the .def file
# whose EXPORTS (without any @N) must be the same functions.
#   cmake -DOBJDUMP=... -DDLL=... [-DFORMAT=...] [-DDEF=...] -P check_exports.cmake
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

if(DEFINED FORMAT AND NOT dump MATCHES "file format ${FORMAT}\n")
  string(REGEX MATCH "file format [^\n]+" found "${dump}")
  message(FATAL_ERROR "expected a ${FORMAT} DLL, found: ${found}")
endif()

message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
list(SORT exports)
# The expected exports: every function of the public headers.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/public_functions.cmake)
ltc_public_functions(expected_exports)
if(NOT exports STREQUAL expected_exports)
  message(FATAL_ERROR "expected the exports ${expected_exports}, found: ${exports}")
endif()
if(NOT imports STREQUAL "KERNEL32.dll;msvcrt.dll")
  message(FATAL_ERROR "expected the imports KERNEL32.dll and msvcrt.dll, found: ${imports}")
endif()

# The .def file: the lines after EXPORTS, comments (;) left out.
if(DEFINED DEF)
  file(STRINGS ${DEF} def_lines)
  set(in_exports FALSE)
  set(def_exports "")
  foreach(line IN LISTS def_lines)
    string(REGEX REPLACE ";.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    elseif(line MATCHES "^LIBRARY +([^ ]+)$")
      get_filename_component(dll_name "${DLL}" NAME)
      if(NOT CMAKE_MATCH_1 STREQUAL dll_name)
        message(FATAL_ERROR "${DEF} describes ${CMAKE_MATCH_1}, not ${dll_name}")
      endif()
    elseif(line STREQUAL "EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports)
      string(REGEX REPLACE "@[0-9]+$" "" name "${line}")
      list(APPEND def_exports "${name}")
    endif()
  endforeach()
  list(SORT def_exports)
  message(STATUS "${DEF}: ${def_exports}")
  if(NOT def_exports STREQUAL exports)
    message(FATAL_ERROR "${DEF} lists ${def_exports}, the DLL exports ${exports}")
  endif()
endif()
