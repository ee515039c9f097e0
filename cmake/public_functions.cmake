# The library's exported functions: every function the public headers
# (include/) declare with LTC_API ... LTC_CALL, sorted.  The headers are the
# one list; the DLLs' export check, the WebAssembly module's exports and the
# release check take theirs from here.
#   include(cmake/public_functions.cmake) then ltc_public_functions(VAR)
#   cmake -P cmake/public_functions.cmake   prints them, one a line
set(LTC_PUBLIC_HEADERS_DIR ${CMAKE_CURRENT_LIST_DIR}/../include)

function(ltc_public_functions out)
  set(names "")
  foreach(header ltcgrouper.h ltcgrouper_batch.h)
    file(READ ${LTC_PUBLIC_HEADERS_DIR}/${header} text)
    string(REGEX MATCHALL "LTC_API [^;(]*LTC_CALL +[a-z0-9_]+\\(" declarations "${text}")
    foreach(declaration IN LISTS declarations)
      string(REGEX REPLACE ".*LTC_CALL +([a-z0-9_]+)\\($" "\\1" name "${declaration}")
      list(APPEND names "${name}")
    endforeach()
  endforeach()
  list(FIND names kx_cf_getcode12 found_at)
  if(found_at EQUAL -1)
    message(FATAL_ERROR "no LTC_API functions found in the public headers")
  endif()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  ltc_public_functions(names)
  foreach(name IN LISTS names)
    message("${name}")
  endforeach()
endif()
