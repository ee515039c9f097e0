#!/usr/bin/env bash
# Throughput of a command-line program that groups a file of assessment
# lines: writes LINES varied lines (bench/make_varied_input: every form
# version, dates over the whole valid range, about 1 in 12 rejected) and
# times the program on them, with TZ unset, TZ=Asia/Seoul and TZ=KST-9, each
# RUNS times (default 5); prints the median time, lines/s and peak memory.
# Usage: bench/cli_throughput.sh [LINES] [-- COMMAND [ARGS...]]
#   COMMAND gets the file on standard input; an argument {} is replaced by
#   the file's path.  Without a COMMAND, the command-line tool ltcgroup is
#   timed with --threads 1 and --threads 8 (the example program group_sample
#   when the build has no ltcgroup).
#   e.g. bench/cli_throughput.sh 1000000
#        RUNS=9 bench/cli_throughput.sh 1000000 -- build/release/cli/ltcgroup --threads 4 {}
#   LTC_INPUT=FILE uses that file instead of generated lines.
# Without a COMMAND it also measures what the machine gives eight programs
# that share nothing (see the end) beside ltcgroup's speed-up with 8 threads.
set -euo pipefail
cd "$(dirname "$0")/.."
lines=100000
if [ $# -gt 0 ] && [ "$1" != "--" ]; then lines=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
runs=${RUNS:-5}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTC_BUILD_BENCH=ON >/dev/null
cmake --build build/release >/dev/null

input=${LTC_INPUT:-build/release/bench/varied_${lines}.txt}
[ -s "$input" ] || build/release/bench/make_varied_input "$lines" "$input" >/dev/null
lines=$(wc -l <"$input")

commands=()
if [ $# -eq 0 ]; then
  tool=$(find build/release -type f -name ltcgroup -perm -u+x 2>/dev/null | head -1)
  if [ -n "$tool" ]; then
    commands=("$tool --threads 1 {}" "$tool --threads 8 {}")
  else
    commands=("build/release/examples/group_sample {}")
  fi
else
  commands=("$*")
fi

echo "input: $input ($lines lines, $(du -h "$input" | cut -f1)); $runs runs each, medians; rows to /dev/null"
declare -A medians  # "command|TZ" -> median seconds
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The commands take turns run by run, so that a change in the machine's speed
# during the measurement falls on all of them alike; with two commands the
# ratio of their times is also taken run by run (paired) and its median shown.
for tz in unset Asia/Seoul KST-9; do
  if [ "$tz" = unset ]; then envset=(env -u TZ); else envset=(env TZ="$tz"); fi
  declare -A times=() peaks=()
  for ((r = 0; r < runs; r++)); do
    for command in "${commands[@]}"; do
      args=()
      for a in $command; do args+=("${a//\{\}/$input}"); done
      start=$(date +%s.%N)
      "${envset[@]}" /usr/bin/time -f '%M' -o build/release/bench/cli_throughput.time \
        "${args[@]}" <"$input" >/dev/null 2>build/release/bench/cli_throughput.err
      end=$(date +%s.%N)
      sed 's/^/  (program) /' build/release/bench/cli_throughput.err
      times["$command"]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') "
      peaks["$command"]+="$(cat build/release/bench/cli_throughput.time) "
    done
  done
  for command in "${commands[@]}"; do
    args=()
    for a in $command; do args+=("${a//\{\}/$input}"); done
    median_time=$(printf '%s\n' ${times["$command"]} | median)
    medians["$command|$tz"]=$median_time
    peak=$(printf '%s\n' ${peaks["$command"]} | sort -n | tail -1)
    awk -v t="$median_time" -v n="$lines" -v m="$peak" -v c="${args[*]}" -v z="$tz" \
      'BEGIN { printf "%-16s %s: %.3f s, %.0f lines/s, %.2f us/line, peak %.1f MiB\n", "TZ " z, c, t, n / t, t * 1e6 / n, m / 1024 }'
  done
  if [ ${#commands[@]} -eq 2 ]; then
    read -r -a first <<<"${times["${commands[0]}"]}"
    read -r -a second <<<"${times["${commands[1]}"]}"
    ratio=$(for ((r = 0; r < runs; r++)); do awk -v a="${first[r]}" -v b="${second[r]}" 'BEGIN { printf "%.3f\n", a / b }'; done | median)
    printf '%-16s time of the first / time of the second, paired by run: %sx\n' "TZ $tz" "$ratio"
  fi
  unset times peaks
done

# What the machine gives eight programs that share nothing: the example
# program group_sample (one thread: reads lines, calls the library) on one
# eighth of the file alone, then eight of them at once, one per eighth, with
# TZ=KST-9 (no program waits for the C library's time zone file).  Each of the
# eight at once takes longer than one alone: 8 x (time alone) / (time of the
# eight) is what this shared machine gives eight busy cores, the yardstick
# for ltcgroup's own speed-up with 8 threads.
if [ $# -eq 0 ] && [ -x build/release/examples/group_sample ]; then
  parts=build/release/bench/cli_throughput_parts
  rm -rf "$parts"
  mkdir -p "$parts"
  split -n l/8 -d "$input" "$parts/part_"
  alone=()
  eight=()
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s.%N)
    TZ=KST-9 build/release/examples/group_sample <"$parts/part_00" >/dev/null 2>&1
    middle=$(date +%s.%N)
    for part in "$parts"/part_*; do TZ=KST-9 build/release/examples/group_sample <"$part" >/dev/null 2>&1 & done
    wait
    end=$(date +%s.%N)
    alone+=("$(awk -v a="$start" -v b="$middle" 'BEGIN { printf "%.3f", b - a }')")
    eight+=("$(awk -v a="$middle" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  a=$(printf '%s\n' "${alone[@]}" | median)
  e=$(printf '%s\n' "${eight[@]}" | median)
  echo
  awk -v a="$a" -v e="$e" 'BEGIN {
    printf "this machine: group_sample on one eighth of the file alone %.3f s, eight at once (one per eighth) %.3f s:\n", a, e
    printf "  8 programs sharing nothing gain %.2fx over one: what this machine gives 8 busy cores\n", 8 * a / e }'
  rm -rf "$parts"
fi
