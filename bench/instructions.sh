#!/bin/sh
# Instructions per warm kx_cf_getcode12 call, counted by callgrind: a figure
# that does not depend on the machine or its load.
#
#   bench/instructions.sh [BUILD] [LINES]
#
# For each form version (2,000 accepted varied lines of it), the varied lines
# as they come ("mixed") and varied lines rejected while they were read
# ("parsing"), and under TZ unset, TZ=Asia/Seoul and TZ=KST-9: each line is
# called twice and only the second pass is counted, so filling the date
# tables is left out (call_instructions.cpp).  BUILD defaults to
# build/release (configured with -DLTC_BUILD_BENCH=ON).
set -eu
build=${1:-build/release}
lines=${2:-2000}
prog=$build/bench/call_instructions
command -v valgrind >/dev/null || { echo "instructions.sh: valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
[ -x "$prog" ] || { echo "instructions.sh: $prog is missing: cmake --build $build --target call_instructions" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # count SET ZONE: instructions per warm call, ZONE "-" for TZ unset
    if [ "$2" = - ]; then zone="-u TZ"; else zone="TZ=$2"; fi
    # shellcheck disable=SC2086
    env $zone valgrind --tool=callgrind --toggle-collect=warm_pass --callgrind-out-file="$out/cg" \
        "$prog" "$1" "$lines" >/dev/null 2>"$out/log" || { cat "$out/log" >&2; exit 1; }
    awk -v n="$lines" '/^summary:/ { printf "%.0f", $2 / n }' "$out/cg"
}

printf '%-8s %10s %14s %10s\n' set "TZ unset" "Asia/Seoul" "KST-9"
for set in $("$prog" --sets); do
    printf '%-8s %10s %14s %10s\n' "$set" "$(count "$set" -)" "$(count "$set" Asia/Seoul)" "$(count "$set" KST-9)"
done
