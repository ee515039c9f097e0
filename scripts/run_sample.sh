#!/usr/bin/env bash
# Builds ltcgroup and groups the bundled sample assessments: one CSV row per
# line, then the summary.  Installs only what that needs (the compiler,
# CMake, Ninja and the libraries ltcgroup links: scripts/ensure_packages.sh
# sample); scripts/test.sh installs the rest as its stages need it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh sample

# The test command's tree where it exists; else a tree of ltcgroup and the
# library alone, without debug information (the quickest to build).
tree=build/release
if [ ! -f $tree/CMakeCache.txt ]; then
  tree=build/sample
  [ -f $tree/CMakeCache.txt ] ||
    cmake -S . -B $tree -G Ninja -DCMAKE_BUILD_TYPE=Release -DLTC_BUILD_TESTS=OFF -DLTC_INSTALL=OFF >/dev/null
fi
cmake --build $tree -j "$(nproc 2>/dev/null || echo 2)" --target ltcgroup >/dev/null
$tree/cli/ltcgroup --summary samples/assessments.txt
