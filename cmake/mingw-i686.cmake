# Cross-building the 32-bit Windows DLL with the i686 mingw-w64 toolchain
# (Debian: g++-mingw-w64-i686).  Windows programs built here run under Wine:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(LTC_MINGW_TRIPLET i686-w64-mingw32 CACHE STRING "Target triplet of the cross toolchain")
set(CMAKE_C_COMPILER ${LTC_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LTC_MINGW_TRIPLET}-g++)
# The posix thread model when installed (Debian names it -posix): GCC 12's
# win32 model has no std::thread nor std::mutex, which the DLL's batches
# need.  The DLL links winpthreads statically, so it imports no more DLLs.
if(EXISTS /usr/bin/${LTC_MINGW_TRIPLET}-g++-posix AND EXISTS /usr/bin/${LTC_MINGW_TRIPLET}-gcc-posix)
  set(CMAKE_C_COMPILER /usr/bin/${LTC_MINGW_TRIPLET}-gcc-posix)
  set(CMAKE_CXX_COMPILER /usr/bin/${LTC_MINGW_TRIPLET}-g++-posix)
endif()
set(CMAKE_RC_COMPILER ${LTC_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${LTC_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${LTC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows test programs run under Wine.  windows/run_wine.sh gives them a
# private, headless Wine prefix in the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../windows/run_wine.sh)
