#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
# Usage: scripts/ensure_packages.sh [GROUP...]
#   sample   the compiler, CMake, Ninja, Python (the build's table
#            generators) and the libraries ltcgroup links (CLI11, fmt): what
#            scripts/run_sample.sh needs, no more.
#   tests    the unit tests and benchmarks (GoogleTest, Google Benchmark,
#            nlohmann-json for reading ltcgroup's JSON in its tests).
#   python   the Python package (python/): pybind11, setuptools, pytest,
#            numpy, pandas for read_file, Dask's distributed scheduler for
#            ltcgrouper.cluster.
#   sanitize clang with its runtime libraries (libFuzzer, AddressSanitizer,
#            UndefinedBehaviorSanitizer, ThreadSanitizer).
#   harness  the example harnesses' compilers: Free Pascal (Delphi mode) and
#            Mono (C#, with the I18N assemblies for code page 949).
#   release  scripts/release.sh and scripts/check_release.sh: help2man,
#            dpkg-dev, file, pkg-config, lintian, python3-markdown.
#   windows  the i686 and x86-64 mingw-w64 cross compilers and Wine (32-bit
#            and 64-bit), about 1.9 GB installed, llvm and lld for the MSVC
#            import libraries; and, where this kernel cannot run 32-bit Linux
#            programs itself, qemu's i386 user-mode emulator registered for
#            them (the 64-bit Wine tests need no emulator).
#   web      emscripten, Chromium, the Nanum fonts and Node.js with npm for
#            the checker page and its browser tests.
#   native   sample, tests, python, sanitize, harness and release (also what
#            no GROUP means).
#   all      native, windows and web: everything scripts/test.sh uses.
# Every group includes sample.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
want() { for pkg in "$@"; do have_pkg "$pkg" || need+=("$pkg"); done; }

groups=()
for arg in "${@:-native}"; do
  case "$arg" in
    native) groups+=(tests python sanitize harness release) ;;
    all) groups+=(tests python sanitize harness release windows web) ;;
    sample|tests|python|sanitize|harness|release|windows|web) groups+=("$arg") ;;
    *) echo "ensure_packages.sh: unknown group: $arg" >&2; exit 2 ;;
  esac
done

want cmake ninja-build g++ python3 libcli11-dev libfmt-dev

windows=0
for group in "${groups[@]}"; do
  case "$group" in
    tests) want libgtest-dev libbenchmark-dev nlohmann-json3-dev ;;
    python) want python3-dev python3-venv python3-pip-whl python3-setuptools python3-setuptools-whl \
                 python3-wheel python3-pybind11 python3-pytest python3-numpy python3-pandas python3-distributed ;;
    sanitize) want clang libclang-rt-dev ;;
    harness) want fp-compiler fp-units-rtl mono-mcs mono-runtime libmono-i18n-cjk4.0-cil ;;
    release) want help2man dpkg-dev file pkg-config lintian python3-markdown ;;
    windows)
      windows=1
      want g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
           wine wine64 wine32:i386
      # The import libraries for MSVC (ltcgrouper.lib, ltcgrouper64.lib) and
      # the program that tests them: llvm-dlltool, clang and lld-link.
      want llvm lld clang
      # ltcgroup.exe: the x86-64 cross compiler with the posix thread model.
      want g++-mingw-w64-x86-64-posix ;;
    web)
      want emscripten chromium fonts-nanum nodejs
      # npm comes with some builds of nodejs; Debian's nodejs needs the package.
      command -v npm >/dev/null 2>&1 || have_pkg npm || need+=(npm) ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ $windows -eq 1 ] && [ ${#need[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

if [ ${#need[@]} -gt 0 ]; then
  # Each package once, in the order asked.
  mapfile -t need < <(printf '%s\n' "${need[@]}" | awk '!seen[$0]++')
  echo "Installing: ${need[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ $windows -eq 1 ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  # 32-bit Wine is an i386 Linux program; some kernels (virtual machines
  # without 32-bit user mode) cannot start it.  Let qemu run such programs.
  echo "This kernel cannot run 32-bit programs; registering qemu-i386 for them"
  have_pkg qemu-user-static ||
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends qemu-user-static
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc $binfmt
  if [ ! -e $binfmt/ltc-qemu-i386 ]; then
    # i386 ELF executables and shared objects; F: the emulator is opened now,
    # so it also serves programs started from other mount namespaces.
    printf '%s' ':ltc-qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
      "${sudo_cmd[@]}" tee $binfmt/register >/dev/null
  fi
  /usr/lib/wine/wine --version >/dev/null
fi
