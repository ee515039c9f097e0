#!/usr/bin/env bash
# Builds everything and runs every test.  Installs missing Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"
