#!/usr/bin/env bash
# Builds everything and runs every test: the native library and its tests,
# then the 32-bit Windows DLL, cross-built, and its tests under Wine.
# Installs missing Debian packages (the Windows toolchain and Wine included).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh windows

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

# The Windows tests read the case table the native build wrote.
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DLTC_DLL_CASES="$PWD/build/release/windows/dll_cases.txt"
cmake --build build/windows -j "$jobs"
ctest --test-dir build/windows --output-on-failure
