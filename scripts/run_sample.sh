#!/usr/bin/env bash
# Builds the project and groups the bundled sample assessments: one CSV row
# per line, then the summary.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
build/release/cli/ltcgroup --summary samples/assessments.txt
