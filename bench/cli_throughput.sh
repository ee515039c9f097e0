#!/usr/bin/env bash
# Throughput of a command-line program that groups a file of assessment
# lines: writes LINES generated lines (every form version, some rejected) and
# times the program on them.
# Usage: bench/cli_throughput.sh [LINES] [-- COMMAND [ARGS...]]
#   COMMAND gets the file on standard input; an argument {} is replaced by
#   the file's path.  Without a COMMAND, the command-line tool ltcgroup is
#   used when the build has one (given the file as its argument), otherwise
#   the example program group_sample.
#   e.g. bench/cli_throughput.sh 1000000 -- build/release/tools/ltcgroup {}
set -euo pipefail
cd "$(dirname "$0")/.."
lines=100000
if [ $# -gt 0 ] && [ "$1" != "--" ]; then lines=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTC_BUILD_BENCH=ON >/dev/null
cmake --build build/release >/dev/null

input=build/release/bench/input_${lines}.txt
[ -s "$input" ] || build/release/bench/make_bench_input "$input" "$lines" >/dev/null

if [ $# -eq 0 ]; then
  tool=$(find build/release -type f -name ltcgroup -perm -u+x 2>/dev/null | head -1)
  if [ -n "$tool" ]; then set -- "$tool" {}; else set -- build/release/examples/group_sample {}; fi
fi
args=()
for a in "$@"; do args+=("${a//\{\}/$input}"); done

echo "command: ${args[*]}  ($lines lines, $(du -h "$input" | cut -f1))"
start=$(date +%s.%N)
"${args[@]}" <"$input" >/dev/null 2>build/release/bench/cli_throughput.err
end=$(date +%s.%N)
sed 's/^/  (program) /' build/release/bench/cli_throughput.err
awk -v s="$start" -v e="$end" -v n="$lines" \
  'BEGIN { t = e - s; printf "%.3f s, %.0f lines/s, %.2f us/line\n", t, n / t, t * 1e6 / n }'
