#!/usr/bin/env bash
# Builds the release: the Debian package and the Windows zip, with their
# SHA-256 sums, into one folder.
#
# Usage: scripts/release.sh [--fast | --reuse] [--allow-missing] [--trees DIR] [--out DIR]
#   --fast           reuse the build trees of scripts/test.sh (build/release,
#                    build/windows, build/windows64, build/web) where they
#                    exist; otherwise (and by default) every piece is built in
#                    its own tree under build/release-pkg/.
#   --reuse          reuse those trees only where they are configured as this
#                    script's own (CMAKE_BUILD_TYPE=Release, LTC_REPRODUCIBLE=ON;
#                    scripts/test.sh configures the Windows trees and the
#                    page's so): the pieces are then the ones the tests ran,
#                    built with the release's options, and the release is
#                    reproducible as without it (check_release.sh
#                    --reproducible compares it with a build from scratch).
#   --trees DIR      the folder of this script's own trees and staging area
#                    (default build/release-pkg).
#   --allow-missing  during development only: a Windows piece that this
#                    checkout cannot build yet is left out of the zip with a
#                    warning instead of failing the run.
#   --out DIR        the folder for the artefacts (default dist/; earlier
#                    packages, zips and sums in it are removed first).
#
# Writes DIR/ltcgrouper_<version>_<arch>.deb, DIR/ltcgrouper-<version>-windows.zip
# and DIR/SHA256SUMS.  scripts/check_release.sh checks them.
#
# Reproducible: without --fast, two runs on the same commit give the same
# bytes, in any folder, at any time.  Every date in the artefacts (files in
# the package, the man page, the zip's entries) is SOURCE_DATE_EPOCH, by
# default the time of the last commit; the trees are configured with
# LTC_REPRODUCIBLE (no folder names in what is built) and Windows programs
# carry no link time.  With --fast the artefacts are whatever the test trees
# hold (other options, their own folders).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fast=0
reuse=0
allow_missing=0
out=dist
pkg=build/release-pkg
while [ $# -gt 0 ]; do
  case "$1" in
    --fast) fast=1 ;;
    --reuse) reuse=1 ;;
    --allow-missing) allow_missing=1 ;;
    --trees) pkg=${2:?--trees needs a folder}; shift ;;
    --out) out=${2:?--out needs a folder}; shift ;;
    *) echo "release.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

version=$(sed -n 's/^project(ltcgrouper VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "release.sh: no project(ltcgrouper VERSION x.y.z) in CMakeLists.txt" >&2
  exit 2
fi
jobs=4
missing=()
# Relative to the checkout, like the test trees (the script runs from there).
case "$pkg" in
  /*) pkg=$(realpath -m --relative-to="$root" "$pkg") ;;
esac

# The same environment for every run: dates in UTC, messages and sorting in
# one locale, files readable by all.
export TZ=UTC LC_ALL=C.UTF-8
umask 022
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || [ -z "$SOURCE_DATE_EPOCH" ]; then
    echo "release.sh: not a git checkout: set SOURCE_DATE_EPOCH (seconds since 1970) to date the release" >&2
    exit 2
  fi
fi
case "$SOURCE_DATE_EPOCH" in
  ''|*[!0-9]*) echo "release.sh: SOURCE_DATE_EPOCH is not a number of seconds: $SOURCE_DATE_EPOCH" >&2; exit 2 ;;
esac
export SOURCE_DATE_EPOCH

# A piece that cannot be built: fatal, unless --allow-missing.
lack() {
  if [ $allow_missing -eq 1 ]; then
    echo "release.sh: WARNING: left out: $*" >&2
    missing+=("$*")
  else
    echo "release.sh: $*" >&2
    echo "release.sh: (the release needs every piece; --allow-missing is for development only)" >&2
    exit 1
  fi
}

# tree_for TEST_TREE OWN_TREE: the test command's tree with --fast when it
# has been configured, or with --reuse when it is configured as this script
# configures its own; else this script's own tree.
tree_for() {
  if [ $fast -eq 1 ] && [ -f "$1/CMakeCache.txt" ]; then echo "$1"; return; fi
  if [ $reuse -eq 1 ] && [ -f "$1/CMakeCache.txt" ] &&
     grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$1/CMakeCache.txt" &&
     grep -qx 'LTC_REPRODUCIBLE:BOOL=ON' "$1/CMakeCache.txt"; then
    echo "$1"; return
  fi
  echo "$2"
}

# has_target TREE TARGET: the (Ninja) tree knows the target (Ninja lists a
# custom target by the path of its folder: .../CMakeFiles/TARGET).
has_target() {
  cmake --build "$1" --target help 2>/dev/null | grep -qE "^(.*/CMakeFiles/)?$2:"
}

# configure TREE ARGS...: configures TREE unless it is a reused test tree.
configure() {
  local tree=$1; shift
  case "$tree" in
    $pkg/*) cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLTC_BUILD_TESTS=OFF -DLTC_REPRODUCIBLE=ON "$@" ;;
  esac
}

# build TREE TARGET...: builds the targets the tree has; the caller checks
# the files.
build() {
  local tree=$1; shift
  local targets=()
  for t in "$@"; do
    if has_target "$tree" "$t"; then targets+=("$t"); fi
  done
  if [ ${#targets[@]} -gt 0 ]; then cmake --build "$tree" -j $jobs --target "${targets[@]}"; fi
}

stage=$pkg/stage
rm -rf "$stage"
mkdir -p "$stage"

# ---- Debian package ---------------------------------------------------------
linux=$(tree_for build/release $pkg/linux)
echo "== Debian package (tree $linux)"
configure "$linux" -DCMAKE_INSTALL_PREFIX=/usr
# A reused test tree keeps its options; only the package's prefix is set.
cmake -S . -B "$linux" -DCMAKE_INSTALL_PREFIX=/usr -DLTC_INSTALL=ON >/dev/null
# The man page is dated by help2man at the time it is written: written anew,
# it gets this release's date even where ltcgroup is unchanged.
rm -f "$linux/man/ltcgroup.1.gz"
cmake --build "$linux" -j $jobs --target ltcgrouper ltcgroup ltcgroup_man ltcgrouper_changelog ltcgrouper_rules_doc
(cd "$linux" && cpack -G DEB -B "$root/$stage/deb" >/dev/null)
deb=$(ls "$stage"/deb/ltcgrouper_"$version"_*.deb)
# CPack's Installed-Size counts the sizes of the staged folders, which the
# file system decides (4 KiB on ext4, less on tmpfs): the field is written
# anew as dpkg-gencontrol counts, each file's size in KiB rounded up and one
# KiB for every folder and link, so that the package is the same whatever
# file system it was built on.
/usr/bin/python3 - "$deb" <<'EOF'
import gzip, io, math, sys, tarfile
# The package is an ar archive: debian-binary, control.tar.gz, data.tar.*.
path = sys.argv[1]
with open(path, 'rb') as f:
    data = f.read()
if data[:8] != b'!<arch>\n':
    sys.exit(f'{path}: not a Debian package')
members, p = [], 8
while p < len(data):
    header = data[p:p + 60]
    size = int(header[48:58])
    members.append([header, data[p + 60:p + 60 + size]])
    p += 60 + size + (size & 1)
def member(prefix):
    return next(m for m in members if m[0][:16].decode().strip().startswith(prefix))
with tarfile.open(fileobj=io.BytesIO(member('data.tar')[1])) as t:
    kib = sum(math.ceil(i.size / 1024) if i.isreg() else 1 for i in t.getmembers())
# Only the control file changes; the control archive is written anew with
# its members' own dates and owners, compressed without a date.
control = member('control.tar.gz')
out = io.BytesIO()
with tarfile.open(fileobj=io.BytesIO(control[1])) as old, \
     gzip.GzipFile(fileobj=out, mode='wb', compresslevel=9, mtime=0) as z, \
     tarfile.open(fileobj=z, mode='w', format=tarfile.GNU_FORMAT) as new:
    for info in old.getmembers():
        body = old.extractfile(info).read() if info.isreg() else None
        if info.name in ('./control', 'control'):
            lines = [f'Installed-Size: {kib}' if l.startswith('Installed-Size:') else l
                     for l in body.decode().split('\n')]
            body = '\n'.join(lines).encode()
            info.size = len(body)
        new.addfile(info, io.BytesIO(body) if body is not None else None)
control[1] = out.getvalue()
control[0] = control[0][:48] + f'{len(control[1]):<10}'.encode() + control[0][58:]
with open(path, 'wb') as f:
    f.write(b'!<arch>\n')
    for header, body in members:
        f.write(header + body + (b'\n' if len(body) & 1 else b''))
EOF

# ---- Windows pieces ---------------------------------------------------------
zipname=ltcgrouper-$version-windows
zipdir=$stage/$zipname
mkdir -p "$zipdir/docs"

# put FILE [NAME]: copies a built file into the zip's folder, or reports it
# missing.
put() {
  if [ -f "$1" ]; then cp "$1" "$zipdir/${2:-$(basename "$1")}"; else lack "$1 was not built"; fi
}

# 32-bit DLL.
win32=$(tree_for build/windows $pkg/windows)
echo "== 32-bit DLL (tree $win32)"
configure "$win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DLTC_BUILD_TOOLS=OFF
build "$win32" ltcgrouper ltcgrouper_msvc_lib
put "$win32/ltcgrouper.dll"
put "$win32/ltcgrouper.dll.a"
put "$win32/ltcgrouper.lib"
put windows/ltcgrouper.def

# 64-bit DLL and ltcgroup.exe.
if [ -f windows/ltcgrouper64.def ]; then
  win64=$(tree_for build/windows64 $pkg/windows64)
  echo "== 64-bit DLL and ltcgroup.exe (tree $win64)"
  configure "$win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"
  build "$win64" ltcgrouper ltcgrouper_msvc_lib ltcgroup
  put "$win64/ltcgrouper64.dll"
  put "$win64/ltcgrouper64.dll.a"
  put "$win64/ltcgrouper64.lib"
  put windows/ltcgrouper64.def
  put "$win64/cli/ltcgroup.exe"
else
  lack "ltcgrouper64.dll, its import library and ltcgroup.exe: this checkout has no 64-bit Windows build (windows/ltcgrouper64.def)"
fi

# The checker page.
if [ -f web/CMakeLists.txt ]; then
  web=$(tree_for build/web $pkg/web)
  echo "== checker page (tree $web)"
  case "$web" in
    $pkg/*) emcmake cmake -S . -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLTC_BUILD_TESTS=OFF -DLTC_BUILD_TOOLS=OFF \
              -DLTC_REPRODUCIBLE=ON ;;
  esac
  build "$web" checker_page
  put "$web/ltcgrouper-checker.html"
else
  lack "ltcgrouper-checker.html: this checkout has no browser page (web/)"
fi

# Debug information stays out of the zip (a reused test tree builds with it).
for f in ltcgrouper.dll:i686 ltcgrouper64.dll:x86_64 ltcgroup.exe:x86_64; do
  if [ -f "$zipdir/${f%%:*}" ]; then "${f##*:}-w64-mingw32-strip" --strip-debug "$zipdir/${f%%:*}"; fi
done

# Files for people: Windows line ends; the Korean guide as UTF-8 with a byte
# order mark, so that Notepad on any Windows shows it right.
put include/ltcgrouper.h
put include/ltcgrouper_batch.h
put samples/assessments.txt
# The example programs' sources, with Windows line ends.
mkdir -p "$zipdir/examples/csharp"
for f in Ltcgrouper.cs Harness.cs; do
  sed 's/$/\r/' "examples/harness/csharp/$f" > "$zipdir/examples/csharp/$f"
done
# The example harnesses: complete programs that run a file of assessments
# through the DLL and write a results file, and the struct layout table that
# their declarations are checked against.
mkdir -p "$zipdir/examples/c" "$zipdir/examples/delphi"
put examples/harness/ltc_struct_layout.c examples/ltc_struct_layout.c
put examples/harness/c/ltc_harness.c examples/c/ltc_harness.c
put examples/harness/delphi/ltcgrouper.pas examples/delphi/ltcgrouper.pas
put examples/harness/delphi/ltc_harness.dpr examples/delphi/ltc_harness.dpr
sed 's/$/\r/' LICENSE > "$zipdir/LICENSE.txt"
sed 's/$/\r/' NOTICE > "$zipdir/NOTICE.txt"
{ printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' docs/ko/windows-readme.txt; } \
  > "$zipdir/읽어보기.txt"
# The guides as HTML pages, which a double-click opens in the browser (the
# Markdown sources stay in the source tree and the Debian package).
/usr/bin/python3 scripts/guide_html.py "$zipdir/docs" docs/ko/README.md docs/ko/checker.md \
  docs/ko/ltcgroup.md docs/ko/developers.md docs/ko/grouping.md
# The rule reference (a page of its own, with its search box) and the
# catalogue as JSON, written from the library by the Linux tree's build.
put "$linux/docs/ko/rules.html" docs/rules.html
put "$linux/docs/ko/ltcgrouper-rules.json"
# The conformance deck: the lines and the CSV files byte for byte (a vendor's
# program reads them as they are), the Korean README as text for Notepad.
mkdir -p "$zipdir/conformance"
for f in deck.txt expected.csv lines.csv; do
  cp "conformance/$f" "$zipdir/conformance/"
done
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' conformance/README.md; } > "$zipdir/conformance/README.txt"

# The zip: names in UTF-8 (flagged as such, as Windows Explorer expects),
# files in a fixed order, dated SOURCE_DATE_EPOCH rather than the time of the
# build (a zip holds dates from 1980 on).
/usr/bin/python3 - "$stage" "$zipname" "$SOURCE_DATE_EPOCH" <<'EOF'
import os, sys, time, zipfile
stage, name, stamp = sys.argv[1], sys.argv[2], int(sys.argv[3])
when = time.gmtime(max(stamp, 315532800))[:6]
with zipfile.ZipFile(os.path.join(stage, name + ".zip"), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    top = os.path.join(stage, name)
    files = sorted(os.path.relpath(os.path.join(d, f), top)
                   for d, _, fs in os.walk(top) for f in fs)
    for f in files:
        info = zipfile.ZipInfo(name + "/" + f.replace(os.sep, "/"), when)
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(top, f), "rb") as src:
            z.writestr(info, src.read())
EOF

# ---- The folder of artefacts ------------------------------------------------
mkdir -p "$out"
rm -f "$out"/ltcgrouper_*.deb "$out"/ltcgrouper-*-windows.zip "$out"/SHA256SUMS
cp "$deb" "$stage/$zipname.zip" "$out/"
(cd "$out" && sha256sum -- *.deb *.zip > SHA256SUMS)

echo "== release $version in $out/"
(cd "$out" && ls -l -- *.deb *.zip SHA256SUMS)
if [ ${#missing[@]} -gt 0 ]; then
  echo "release.sh: INCOMPLETE release, not for distribution; missing:" >&2
  printf '  %s\n' "${missing[@]}" >&2
fi
