#!/usr/bin/env bash
# Runs the fuzz target on the seed corpus.
# Usage: fuzz/run_fuzz.sh FUZZ_BINARY SEED_DIR WORK_DIR [libFuzzer options...]
#   e.g. fuzz/run_fuzz.sh build/asan/fuzz/fuzz_grouper build/asan/fuzz/seeds \
#          build/asan/fuzz/corpus -max_total_time=3600 -jobs=8 -workers=8
# New interesting inputs go to WORK_DIR (kept between runs); crashes are
# written next to it as crash-* files.  The seed directory is not changed.
# The dictionary is the one make_fuzz_corpus writes beside the seed directory.
# Inputs are tried the more often the faster they run: a batch input repeated
# into thousands of lines reaches new counts on every edge and so fills the
# corpus, and without this would take most of the time.
set -euo pipefail
[ $# -ge 3 ] || { sed -n 2,7p "$0"; exit 2; }
binary=$1 seeds=$2 work=$3
shift 3
dict=$(cd "$(dirname "$seeds")" && pwd)/grouper.dict
mkdir -p "$work"
cd "$work/.."
exec "$binary" -dict="$dict" -max_len=1200 -entropic_scale_per_exec_time=1 -artifact_prefix="$work/../" \
  -print_final_stats=1 "$@" "$work" "$seeds"
