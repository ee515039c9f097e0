#!/usr/bin/env bash
# Builds the library and groups the bundled sample assessments.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
build/release/examples/group_sample samples/assessments.txt
