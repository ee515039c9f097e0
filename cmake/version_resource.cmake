# Windows version resources: the FileVersion, ProductVersion and the texts
# that Explorer shows under Properties > Details, from the one version number
# of project(VERSION).
#
#   ltc_version_resource(<target> "<description>")
#
# compiles a VERSIONINFO resource into the DLL or program <target>: the
# description, the product name ltcgrouper, the version, the copyright and the
# file's own name.  Does nothing where the target platform is not Windows.
# (windows/version_resource_check.cpp reads it back under Wine.)
if(WIN32)
  enable_language(RC)
endif()

set(LTC_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_resource.rc.in)

function(ltc_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(LTC_RC_FILE_TYPE VFT_DLL)
  elseif(type STREQUAL "EXECUTABLE")
    set(LTC_RC_FILE_TYPE VFT_APP)
  else()
    message(FATAL_ERROR "ltc_version_resource: ${target} is neither a DLL nor a program")
  endif()

  # FILEVERSION and PRODUCTVERSION take four numbers; the fourth is 0.
  foreach(part MAJOR MINOR PATCH)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      message(FATAL_ERROR "ltc_version_resource: project(VERSION) has no ${part} number")
    endif()
  endforeach()
  set(LTC_RC_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(LTC_RC_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
  # A quote inside a resource text is written twice.
  string(REPLACE "\"" "\"\"" LTC_RC_DESCRIPTION "${description}")

  # The template's @VARIABLES@ first; the file name ($<TARGET_FILE_NAME:...>,
  # e.g. ltcgrouper64.dll) is known at generation time.
  set(LTC_RC_TARGET ${target})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/version_resource)
  configure_file(${LTC_VERSION_RESOURCE_TEMPLATE} ${dir}/${target}.rc.in @ONLY)
  file(GENERATE OUTPUT ${dir}/${target}.rc INPUT ${dir}/${target}.rc.in)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
