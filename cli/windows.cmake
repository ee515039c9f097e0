# ltcgroup.exe, cross-built with mingw-w64: one static program (the library,
# the C++ runtime and winpthreads linked in), importing system DLLs only.
# File names are UTF-8 inside and UTF-16 for Windows (file_names.cpp), never
# the ANSI code page.  CLI11 and fmt come as Debian's headers, used from a
# folder that holds those two and nothing else of /usr/include; fmt's
# compiled part is fmt_compiled.cpp.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -std=c++20)
check_cxx_source_compiles("#include <thread>
#include <mutex>
int main() { std::mutex m; std::thread t([&] { std::lock_guard l(m); }); t.join(); }" LTC_HAVE_STD_THREAD)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT LTC_HAVE_STD_THREAD)
  message(STATUS "ltcgroup.exe: not built (the compiler's win32 thread model has no std::thread; "
                 "use the posix one, ${LTC_MINGW_TRIPLET}-g++-posix)")
  return()
endif()

set(LTC_HEADER_ONLY ${CMAKE_CURRENT_BINARY_DIR}/header-only)
foreach(dir CLI fmt)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "ltcgroup.exe needs /usr/include/${dir} (Debian: libcli11-dev, libfmt-dev)")
  endif()
  file(MAKE_DIRECTORY ${LTC_HEADER_ONLY})
  file(CREATE_LINK /usr/include/${dir} ${LTC_HEADER_ONLY}/${dir} SYMBOLIC)
endforeach()

add_executable(ltcgroup
  main.cpp
  console.cpp
  texts.cpp
  default_zone.cpp
  input.cpp
  rows.cpp
  output.cpp
  pipeline.cpp
  explain_view.cpp
  rules_view.cpp
  file_names.cpp
  verify.cpp
  fmt_compiled.cpp)
target_include_directories(ltcgroup SYSTEM PRIVATE ${LTC_HEADER_ONLY})
target_include_directories(ltcgroup PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ltcgroup PRIVATE ltcgrouper_format ltcgrouper_static)
# -municode: the program starts at wmain, which takes its arguments in UTF-16.
target_link_options(ltcgroup PRIVATE -static -static-libgcc -static-libstdc++ -municode)
ltc_version_resource(ltcgroup "ltcgroup: groups files of long-term care assessments")

if(LTC_BUILD_TESTS)
  enable_testing()
  # The same runs as the native build's, compared byte for byte with the
  # native program's output (scripts/test.sh gives its path).
  set(LTC_NATIVE_LTCGROUP "" CACHE FILEPATH "The native ltcgroup that ltcgroup.exe is compared with")
  find_program(LTC_OBJDUMP NAMES ${LTC_MINGW_TRIPLET}-objdump objdump REQUIRED)
  add_test(NAME ltcgroup_exe_imports
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_exe_imports.sh ${LTC_OBJDUMP} $<TARGET_FILE:ltcgroup>)
  set(LTC_NATIVE_MAKE_VARIED_INPUT "" CACHE FILEPATH "The native build's bench/make_varied_input")
  if(LTC_NATIVE_LTCGROUP AND LTC_NATIVE_MAKE_VARIED_INPUT)
    add_test(NAME ltcgroup_exe_matches_native
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows_exe_test.sh $<TARGET_FILE:ltcgroup> ${LTC_NATIVE_LTCGROUP}
              ${LTC_NATIVE_MAKE_VARIED_INPUT}
              ${PROJECT_SOURCE_DIR}/samples/assessments.txt)
    set_tests_properties(ltcgroup_exe_matches_native PROPERTIES TIMEOUT 900)
  endif()
endif()
