#!/usr/bin/env bash
# Peak memory of ltcgroup on its worst case: lines that each fail dozens of
# rules.  Writes LINES (default 400,000) different such lines: bench's varied
# lines (every form version, their own lengths) with everything after the
# version code replaced by seeded random digits, so no two lines are alike.
# Then runs ltcgroup with 1, 8, 32 and 64 threads, CSV and JSON Lines, with
# and without --all-findings, to /dev/null, and prints the peak resident
# memory of each run (/usr/bin/time %M).
# Usage: bench/memory_worst_case.sh [LINES]
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-400000}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTC_BUILD_BENCH=ON >/dev/null
cmake --build build/release >/dev/null

varied=build/release/bench/varied_${lines}.txt
input=build/release/bench/many_findings_${lines}.txt
[ -s "$varied" ] || build/release/bench/make_varied_input "$lines" "$varied" >/dev/null
if [ ! -s "$input" ]; then
  /usr/bin/python3 - "$varied" "$input" <<'PY'
import random, sys
rng = random.Random(17)
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as out:
    for line in src:
        body = line.rstrip(b"\r\n")
        digits = bytes(rng.choice(b"0123456789") for _ in range(len(body) - 3))
        out.write(body[:3] + digits + b"\r\n")
PY
fi
ltcgroup=build/release/cli/ltcgroup
echo "input: $input ($(wc -l <"$input") lines, $(du -m "$input" | cut -f1) MB);" \
     "rows with --all-findings: $("$ltcgroup" --all-findings "$input" | wc -l)"
printf '%8s %-6s %-15s %10s\n' threads format options "peak KB"
for threads in 1 8 32 64; do
  for format in csv jsonl; do
    for options in "" --all-findings; do
      peak=$(/usr/bin/time -f %M "$ltcgroup" --threads "$threads" --format "$format" $options \
               -o /dev/null "$input" 2>&1 >/dev/null | tail -1)
      printf '%8s %-6s %-15s %10s\n' "$threads" "$format" "${options:--}" "$peak"
    done
  done
done
