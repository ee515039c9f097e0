#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/ensure_packages.sh [windows] [web]
#   windows: also the i686 mingw-w64 cross compiler and Wine (32-bit and
#   64-bit), about 1.3 GB, and the x86-64 cross compiler, about 570 MB
#   installed; and, where this kernel cannot run 32-bit Linux programs
#   itself, qemu's i386 user-mode emulator registered for them (the 64-bit
#   Wine tests need no emulator).
#   web: emscripten, Chromium, the Nanum fonts and Node.js with npm for the
#   checker page and its browser tests.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for pkg in cmake ninja-build g++ python3 libgtest-dev libbenchmark-dev \
           libcli11-dev libfmt-dev nlohmann-json3-dev; do
  have_pkg "$pkg" || need+=("$pkg")
done

# The Python package (python/): built with pybind11 and setuptools into a
# virtual environment, tested with pytest; pandas for read_file; Dask's
# distributed scheduler for ltcgrouper.cluster.
for pkg in python3-dev python3-venv python3-pip-whl python3-setuptools python3-setuptools-whl \
           python3-wheel python3-pybind11 python3-pytest python3-numpy python3-pandas python3-distributed; do
  have_pkg "$pkg" || need+=("$pkg")
done

# The sanitizer builds and the fuzz target: clang with its runtime libraries
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer, ThreadSanitizer).
for pkg in clang libclang-rt-dev; do
  have_pkg "$pkg" || need+=("$pkg")
done

# The Delphi example harness (examples/harness/delphi), compiled by its test
# with Free Pascal in Delphi mode: the compiler and its run-time units.
for pkg in fp-compiler fp-units-rtl; do
  have_pkg "$pkg" || need+=("$pkg")
done

# The release (scripts/release.sh, scripts/check_release.sh): the man page,
# the Debian package's dependencies (dpkg-shlibdeps, file), pkg-config, lintian;
# the guides as HTML pages in the Windows zip (python3-markdown).
for pkg in help2man dpkg-dev file pkg-config lintian python3-markdown; do
  have_pkg "$pkg" || need+=("$pkg")
done

# The C# example program's test: Mono's compiler and runtime, with the I18N
# assemblies that give code page 949.
for pkg in mono-mcs mono-runtime libmono-i18n-cjk4.0-cil; do
  have_pkg "$pkg" || need+=("$pkg")
done

windows=0
if [ "${1:-}" = windows ]; then windows=1; fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ $windows -eq 1 ]; then
  for pkg in g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
             wine wine64 wine32:i386; do
    have_pkg "$pkg" || need+=("$pkg")
  done
  # The import libraries for MSVC (ltcgrouper.lib, ltcgrouper64.lib) and the
  # program that tests them: llvm-dlltool, clang and lld-link.
  for pkg in llvm lld clang; do
    have_pkg "$pkg" || need+=("$pkg")
  done
  # ltcgroup.exe: the x86-64 cross compiler with the posix thread model.
  for pkg in g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64; do
    have_pkg "$pkg" || need+=("$pkg")
  done
  if [ ${#need[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
fi

web=0
for arg in "$@"; do [ "$arg" = web ] && web=1; done
if [ $web -eq 1 ]; then
  for pkg in emscripten chromium fonts-nanum nodejs; do
    have_pkg "$pkg" || need+=("$pkg")
  done
  # npm comes with some builds of nodejs; Debian's nodejs needs the package.
  command -v npm >/dev/null 2>&1 || have_pkg npm || need+=(npm)
fi

if [ ${#need[@]} -gt 0 ]; then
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
