# Writes the man page of ltcgroup (gzipped) with help2man from the program's
# own --help, --version, "explain --help", "verify --help" and "rules --help".
#   cmake -DLTCGROUP=<program> -DHELP2MAN=<help2man> -DGZIP=<gzip> -DOUT=<ltcgroup.1>
#         -P ltcgroup_man.cmake
# ltcgroup --version prints "ltcgrouper X.Y.Z (forms ...; rule sets ...)":
# the page is named after the program and its version is X.Y.Z; the forms
# and rule sets get a section of their own.
foreach(var LTCGROUP HELP2MAN GZIP OUT)
  if(NOT ${var})
    message(FATAL_ERROR "ltcgroup_man.cmake: ${var} is not set")
  endif()
endforeach()

# The page is English whatever the language of whoever builds it: ltcgroup
# answers in the user's language (LC_ALL first, then LC_MESSAGES and LANG).
set(ENV{LC_ALL} C)

execute_process(COMMAND ${LTCGROUP} --version OUTPUT_VARIABLE version_text
                RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT version_text MATCHES "^ltcgrouper ([0-9]+\\.[0-9]+\\.[0-9]+) *\\((.*)\\)$")
  message(FATAL_ERROR "ltcgroup --version gave \"${version_text}\" (status ${status})")
endif()
set(version ${CMAKE_MATCH_1})
set(rules ${CMAKE_MATCH_2})

foreach(command explain verify rules)
  execute_process(COMMAND ${LTCGROUP} ${command} --help OUTPUT_VARIABLE ${command}_help
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ltcgroup ${command} --help failed (status ${status})")
  endif()
  string(REPLACE "\\" "\\e" ${command}_help "${${command}_help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" ${command}_help "${${command}_help}")
endforeach()

get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT}.include
"[EXPLAIN]
.nf
${explain_help}.fi

[VERIFY]
.nf
${verify_help}.fi

[RULES]
.nf
${rules_help}.fi

[FORMS AND RULES]
This version of the library checks ${rules}.

[SEE ALSO]
The library's C interface is described in /usr/include/ltcgrouper.h and in
/usr/share/doc/ltcgrouper/README.md.
")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --source=ltcgrouper
          "--name=group long-term care assessments into payment groups"
          "--version-string=ltcgroup ${version}"
          --include=${OUT}.include --output=${OUT} ${LTCGROUP}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (status ${status})")
endif()
execute_process(COMMAND ${GZIP} -9nf ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed (status ${status})")
endif()
