#!/usr/bin/env bash
# Builds everything and runs every test: the native library and its tests,
# then the 32-bit and 64-bit Windows DLLs, cross-built, and their tests under
# Wine.
# Installs missing Debian packages (the Windows toolchain and Wine included).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh windows

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

# The Python package: built from these sources into a scratch virtual
# environment in the build tree; its tests compare it with build/release.
python/test_package.sh build/release

# The benchmark suite must build and run (a short smoke run; no timing is
# judged here: docs/performance.md says how to measure).
cmake -S . -B build/release -DLTC_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs" --target ltcgrouper_bench
build/release/bench/ltcgrouper_bench --benchmark_min_time=0.001 >/dev/null
# The varied benchmark input keeps its promises (same bytes for a seed,
# distinct dates, every version; bench/README.md).
cmake --build build/release -j "$jobs" --target varied_lines_tests
ctest --test-dir build/release --output-on-failure -j "$jobs" -R '^VariedLines\.'

# Every unit test under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzz target for a bounded number of inputs (ctest runs it as the test
# fuzz_grouper_bounded; fuzz/run_fuzz.sh runs it longer).
CC=clang CXX=clang++ cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLTC_SANITIZE=address,undefined -DLTC_BUILD_FUZZ=ON -DLTC_BUILD_TOOLS=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The concurrency tests and the batches' threaded tests under ThreadSanitizer.
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLTC_SANITIZE=thread -DLTC_BUILD_TOOLS=OFF
cmake --build build/tsan -j "$jobs" --target ltcgrouper_tests
# (Without address-space randomisation: some kernels randomise more than
# ThreadSanitizer's memory layout allows.)
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1" "${no_aslr[@]}" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R '^(Concurrency\.|EntryPoint\.Concurrent|Batch\.(Threads|Prepare|DeliverStops|TheBudget|OnlyTheFirst|AnyOtherCall|NothingIsDelivered|StopsAndResets|BytesMadeInPrepare))'

# The Windows tests read the case table the native build wrote.
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DLTC_DLL_CASES="$PWD/build/release/windows/dll_cases.txt"
cmake --build build/windows -j "$jobs"
ctest --test-dir build/windows --output-on-failure

# The 64-bit DLL (ltcgrouper64.dll) with the same case table, and
# ltcgroup.exe (posix thread model, linked statically) run against the native
# ltcgroup on the same inputs, byte for byte: both under 64-bit Wine, whose
# prefixes hold no 32-bit parts (see windows/run_wine.sh).
cmake -S . -B build/windows64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
  -DLTC_DLL_CASES="$PWD/build/release/windows/dll_cases.txt" \
  -DLTC_NATIVE_LTCGROUP="$PWD/build/release/cli/ltcgroup" \
  -DLTC_NATIVE_MAKE_VARIED_INPUT="$PWD/build/release/bench/make_varied_input"
cmake --build build/release -j "$jobs" --target make_varied_input
cmake --build build/windows64 -j "$jobs"
ctest --test-dir build/windows64 --output-on-failure

# The checker page: the library compiled to WebAssembly with emscripten, the
# one-file page built from it, and its tests in Debian's Chromium driven by
# playwright-core (npm, pinned by web/tests/package-lock.json, installed
# under build/web).  They compare the page's CSV with the ltcgroup built above.
scripts/ensure_packages.sh web
emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLTC_BUILD_TESTS=OFF -DLTC_BUILD_TOOLS=OFF >/dev/null
cmake --build build/web -j "$jobs" --target checker_page
mkdir -p build/web/node
cp web/tests/package.json web/tests/package-lock.json build/web/node/
(cd build/web/node && npm ci --no-audit --no-fund --loglevel=error)
NODE_PATH="$PWD/build/web/node/node_modules" node --test web/tests/*.test.js

# The release: the Debian package and the Windows zip, every piece built as
# for a real release in trees of its own, and checked: the zip's files, the
# DLLs' exports and import libraries, the package's fields and files (lintian
# included), and programs built against the unpacked package with pkg-config
# and find_package.  Then the release is built once more, from scratch, in
# other folders, and must give the same bytes.
scripts/release.sh
scripts/check_release.sh --reproducible dist
