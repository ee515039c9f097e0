#!/usr/bin/env bash
# Builds the benchmark suite (RelWithDebInfo, as the tests) and runs it three
# times: with TZ unset, TZ=Asia/Seoul and TZ=KST-9.  Each benchmark is
# repeated and the median is printed; x_floor is the ratio to the floor on the
# same lines.  The varied benchmarks (BM_varied_*, thousands of distinct lines
# in turn) come first; the one-line ones after them are the best case.
# Usage: bench/run.sh [REPETITIONS] [more Google Benchmark options...]
#   e.g. bench/run.sh 10 --benchmark_filter=valid
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-10}
shift || true

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTC_BUILD_BENCH=ON >/dev/null
cmake --build build/release --target ltcgrouper_bench >/dev/null

pin=()
if command -v taskset >/dev/null && [ "$(nproc)" -gt 2 ]; then pin=(taskset -c 1); fi

echo "machine: $(nproc) cores, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)"
for tz in unset Asia/Seoul KST-9; do
  echo
  echo "== TZ $tz"
  if [ "$tz" = unset ]; then envset=(env -u TZ); else envset=(env TZ="$tz"); fi
  "${envset[@]}" "${pin[@]}" build/release/bench/ltcgrouper_bench \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_filter="${LTC_BENCH_FILTER:-.}" "$@" 2>&1 | grep -E '^(Benchmark|BM_.*_median|-)|TZ:' || true
done
