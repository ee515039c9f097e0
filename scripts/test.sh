#!/usr/bin/env bash
# Builds everything and runs every test, in stages: the native library and
# its tests, the Python package, the benchmarks, the sanitizer runs, the
# 32-bit and 64-bit Windows DLLs (cross-built, tested under Wine), the
# checker page (in headless Chromium) and the release.  At the end a table
# gives each stage's wall time.
#
# Usage: scripts/test.sh [STAGE...]     the stages named, in the order given
#                                       (default: all, in the order below)
#        scripts/test.sh --list         the stages, one a line
# A stage builds the trees it needs that are missing or out of date (most
# need build/release), so any stage runs alone.  Each stage installs the
# Debian packages it needs (scripts/ensure_packages.sh) the first time.
# docs/testing.md says what each stage does and costs.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(native python bench asan tsan windows32 windows64 web release)
jobs=$(nproc 2>/dev/null || echo 2)

# The native tree: the library, ltcgroup, the examples, the unit tests and
# the benchmarks, in one RelWithDebInfo tree that every later stage reuses
# (the Python package links its static library, the Windows and browser tests
# compare with its ltcgroup and read its case table).
native_tree() {
  scripts/ensure_packages.sh tests harness release
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLTC_BUILD_TESTS=ON -DLTC_BUILD_BENCH=ON >/dev/null
  cmake --build build/release -j "$jobs"
}

# Every test of the native tree: the unit tests, ltcgroup's, the harnesses
# (C, Delphi, C#) over the conformance deck, the varied benchmark input's.
stage_native() {
  native_tree
  ctest --test-dir build/release --output-on-failure -j "$jobs"
}

# The Python package: built from these sources over build/release's static
# library into a scratch virtual environment; its tests compare it with
# build/release's ltcgroup and shared library.
stage_python() {
  scripts/ensure_packages.sh python
  native_tree >/dev/null
  python/test_package.sh build/release
}

# The benchmark suite must run (a short smoke run; no timing is judged here:
# docs/performance.md says how to measure).
stage_bench() {
  native_tree >/dev/null
  build/release/bench/ltcgrouper_bench --benchmark_min_time=0.001 >/dev/null
}

# Every test of the tree under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzz targets for a bounded number of inputs each (ctest runs them as
# the tests fuzz_*_bounded; fuzz/run_fuzz.sh runs them longer).  The tree
# builds what its tests need: no tools, no shared library, no generators.
stage_asan() {
  scripts/ensure_packages.sh tests sanitize
  CC=clang CXX=clang++ cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLTC_SANITIZE=address,undefined -DLTC_BUILD_FUZZ=ON -DLTC_BUILD_TOOLS=OFF -DLTC_INSTALL=OFF >/dev/null
  cmake --build build/asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

# The concurrency tests and the batches' threaded tests under ThreadSanitizer.
stage_tsan() {
  scripts/ensure_packages.sh tests sanitize
  CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLTC_SANITIZE=thread -DLTC_BUILD_TOOLS=OFF -DLTC_INSTALL=OFF >/dev/null
  cmake --build build/tsan -j "$jobs" --target ltcgrouper_tests
  # (Without address-space randomisation: some kernels randomise more than
  # ThreadSanitizer's memory layout allows.)
  local no_aslr=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1" "${no_aslr[@]}" \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R '^(Concurrency\.|EntryPoint\.Concurrent|Batch\.(Threads|Prepare|DeliverStops|TheBudget|OnlyTheFirst|AnyOtherCall|NothingIsDelivered|StopsAndResets|BytesMadeInPrepare|RowsCarry))'
}

# The Windows trees are configured as scripts/release.sh configures its own
# (Release, LTC_REPRODUCIBLE): the release stage ships what they built and
# tested, and its reproducibility check builds the same pieces once more
# elsewhere and compares the bytes.
# Their builds run in the release's environment (scripts/release.sh): dates
# are the last commit's, in UTC, one locale, files readable by all.
as_release() {
  (
    export TZ=UTC LC_ALL=C.UTF-8
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
    export SOURCE_DATE_EPOCH
    umask 022
    "$@"
  )
}
windows_options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DLTC_REPRODUCIBLE=ON
                 -DLTC_DLL_CASES="$PWD/build/release/windows/dll_cases.txt")

# The 32-bit DLL under 32-bit Wine (which runs under an emulator on some
# machines): its tests read the case table the native build wrote.  One
# 32-bit Windows program runs them (the test dll_checks), in a prefix with
# Wine's 32-bit half, which is made once and kept (windows/run_wine.sh).
stage_windows32() {
  scripts/ensure_packages.sh windows
  # Making the prefix runs Wine's 32-bit set-up program, minutes under an
  # emulator: it runs while the trees build, and the tests' wine_start
  # waits for it.  (A kept prefix costs nothing here.)
  LTC_WINEPREFIX="$PWD/build/windows/windows/wine-prefix" windows/run_wine.sh --prepare </dev/null &
  local prefix_job=$!
  native_tree >/dev/null
  as_release cmake -S . -B build/windows "${windows_options[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
  as_release cmake --build build/windows -j "$jobs"
  ctest --test-dir build/windows --output-on-failure -j "$jobs"
  # (Had it failed, wine_start would have made the prefix and said so.)
  wait "$prefix_job" || true
}

# The 64-bit DLL (ltcgrouper64.dll) with the same case table, and
# ltcgroup.exe (posix thread model, linked statically) run against the native
# ltcgroup on the same inputs, byte for byte: both under 64-bit Wine, whose
# prefixes hold no 32-bit parts (see windows/run_wine.sh).
stage_windows64() {
  scripts/ensure_packages.sh windows
  native_tree >/dev/null
  as_release cmake -S . -B build/windows64 "${windows_options[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
    -DLTC_NATIVE_LTCGROUP="$PWD/build/release/cli/ltcgroup" \
    -DLTC_NATIVE_MAKE_VARIED_INPUT="$PWD/build/release/bench/make_varied_input" >/dev/null
  as_release cmake --build build/windows64 -j "$jobs"
  ctest --test-dir build/windows64 --output-on-failure -j "$jobs"
}

# The checker page: the library compiled to WebAssembly with emscripten, the
# one-file page built from it, and its tests in Debian's Chromium driven by
# playwright-core (npm, pinned by web/tests/package-lock.json, installed
# under build/web).  They compare the page's CSV with build/release's
# ltcgroup.  Configured as scripts/release.sh configures its own page tree.
stage_web() {
  scripts/ensure_packages.sh web
  native_tree >/dev/null
  as_release emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLTC_BUILD_TESTS=OFF -DLTC_BUILD_TOOLS=OFF -DLTC_REPRODUCIBLE=ON >/dev/null
  as_release cmake --build build/web -j "$jobs" --target checker_page
  mkdir -p build/web/node
  if ! cmp -s web/tests/package-lock.json build/web/node/package-lock.json || [ ! -d build/web/node/node_modules ]; then
    cp web/tests/package.json web/tests/package-lock.json build/web/node/
    (cd build/web/node && npm ci --no-audit --no-fund --loglevel=error)
  fi
  NODE_PATH="$PWD/build/web/node/node_modules" node --test web/tests/*.test.js
}

# The release: the Debian package and the Windows zip, and their checks: the
# zip's files, the DLLs' exports and import libraries, the package's fields
# and files (lintian included), and programs built against the unpacked
# package with pkg-config and find_package.  The Windows pieces and the page
# come from the trees the stages above built and tested, where those are
# configured as the release's own (scripts/release.sh --reuse); the package
# from a Release tree of its own.  Then every piece is built once more, from
# scratch, from a copy of the sources in another folder (on tmpfs where
# /dev/shm is one), and must give the same bytes (docs/testing.md).
stage_release() {
  scripts/ensure_packages.sh release windows web
  scripts/release.sh --reuse
  scripts/check_release.sh --reproducible dist
}

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${stages[@]}"
  exit 0
fi
selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${stages[@]}")
for s in "${selected[@]}"; do
  if ! printf '%s\n' "${stages[@]}" | grep -qxF -- "$s"; then
    echo "test.sh: no stage $s (stages: ${stages[*]})" >&2
    exit 2
  fi
done

# The table of wall times, printed at the end, also when a stage fails.
names=()
seconds=()
current=
started_all=$SECONDS
table() {
  local rc=$?
  [ ${#names[@]} -gt 0 ] || [ -n "$current" ] || return 0
  echo
  echo "stage        seconds"
  echo "-----------  -------"
  local i
  for i in "${!names[@]}"; do printf '%-11s  %7d\n' "${names[$i]}" "${seconds[$i]}"; done
  [ -z "$current" ] || printf '%-11s  %7d  FAILED\n' "$current" $((SECONDS - started))
  echo "-----------  -------"
  printf '%-11s  %7d  (%s, %d cores)\n' total $((SECONDS - started_all)) "$(date -u +%H:%M:%SZ)" "$jobs"
  return $rc
}
trap table EXIT

for s in "${selected[@]}"; do
  echo "== test.sh: stage $s"
  current=$s
  started=$SECONDS
  "stage_$s"
  names+=("$s")
  seconds+=($((SECONDS - started)))
  current=
done
