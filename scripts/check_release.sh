#!/usr/bin/env bash
# Checks the release folder that scripts/release.sh wrote: the sums, the
# Windows zip (every file, the DLLs' exports and imports, programs linked
# against its import libraries for mingw-w64 and for MSVC, the Korean
# guide's encoding, the guides as HTML pages whose links stay in the zip, the
# rule reference and ltcgrouper-rules.json against the library) and the Debian
# package (fields, dependencies, file list, and the package unpacked into a
# scratch root: ltcgroup, its man page, a C program built with pkg-config and
# one built with find_package, both giving ltcgroup's results; the copyright
# file and the Korean guide; lintian finds no error).
#
# Usage: scripts/check_release.sh [--allow-missing] [--reproducible] [--dpkg-install] [DIR]
#   DIR              the release folder (default dist/)
#   --allow-missing  during development only: the zip may lack the pieces
#                    this checkout cannot build yet (64-bit DLL,
#                    ltcgroup.exe, checker page); the rest is checked.
#   --reproducible   build the release once more, from scratch, later,
#                    from a copy of the work tree's sources in another folder
#                    (on a RAM file system where /dev/shm is one), and
#                    require the same bytes: DIR must have been written by
#                    scripts/release.sh without --fast (--reuse is fine),
#                    from these sources.  Where they differ, the differing
#                    files are named; the second build's release is left in
#                    build/release-again/dist.
#   --dpkg-install   also install the package on this machine with dpkg -i
#                    (as root), use it, purge it and check that nothing of it
#                    is left.  Refused when ltcgrouper is already installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

allow_missing=0
dpkg_install=0
reproducible=0
dist=dist
while [ $# -gt 0 ]; do
  case "$1" in
    --allow-missing) allow_missing=1 ;;
    --reproducible) reproducible=1 ;;
    --dpkg-install) dpkg_install=1 ;;
    -*) echo "check_release.sh: unknown option: $1" >&2; exit 2 ;;
    *) dist=$1 ;;
  esac
  shift
done
dist=$(cd "$dist" && pwd)

version=$(sed -n 's/^project(ltcgrouper VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
deb=ltcgrouper_${version}_${arch}.deb
zip=ltcgrouper-$version-windows.zip
top=ltcgrouper-$version-windows

work=$root/build/release-pkg/check
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() { echo "check_release.sh: FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "  ok: $*"; }

# ---- The folder and its sums ------------------------------------------------
echo "== $dist"
for f in "$deb" "$zip" SHA256SUMS; do
  [ -f "$dist/$f" ] || { echo "check_release.sh: FAIL: $dist/$f is missing" >&2; exit 1; }
done
listed=$(awk '{print $2}' "$dist/SHA256SUMS" | sed 's/^\*//' | sort | tr '\n' ' ')
[ "$listed" = "$(printf '%s\n' "$deb" "$zip" | sort | tr '\n' ' ')" ] ||
  fail "SHA256SUMS lists \"$listed\", not the package and the zip"
if (cd "$dist" && sha256sum --quiet -c SHA256SUMS); then ok "SHA256SUMS"; else fail "SHA256SUMS does not match"; fi

# ---- Windows zip ------------------------------------------------------------
echo "== $zip"
always=(ltcgrouper.dll ltcgrouper.dll.a ltcgrouper.lib ltcgrouper.def ltcgrouper.h ltcgrouper_batch.h assessments.txt
        LICENSE.txt NOTICE.txt 읽어보기.txt
        docs/README.html docs/checker.html docs/ltcgroup.html docs/developers.html docs/grouping.html
        docs/rules.html ltcgrouper-rules.json
        examples/csharp/Ltcgrouper.cs examples/csharp/Harness.cs
        examples/ltc_struct_layout.c examples/c/ltc_harness.c
        examples/delphi/ltcgrouper.pas examples/delphi/ltc_harness.dpr
        conformance/deck.txt conformance/expected.csv conformance/lines.csv conformance/README.txt)
pieces=(ltcgrouper64.dll ltcgrouper64.dll.a ltcgrouper64.lib ltcgrouper64.def ltcgroup.exe ltcgrouper-checker.html)

# Unpacks the zip and lists "<UTF-8 flag> <name>" per entry.
/usr/bin/python3 - "$dist/$zip" "$work/zip" > "$work/zip-list" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad:
        sys.exit("corrupt entry: " + bad)
    for i in z.infolist():
        print(1 if i.flag_bits & 0x800 else 0, i.filename)
    z.extractall(sys.argv[2])
EOF
z=$work/zip/$top
while read -r flag name; do
  case "$name" in
    "$top"/*) ;;
    *) fail "zip entry outside $top/: $name" ;;
  esac
  if LC_ALL=C grep -q '[^ -~]' <<<"$name" && [ "$flag" != 1 ]; then
    fail "zip entry $name is not marked as a UTF-8 name"
  fi
done < "$work/zip-list"
expected=("${always[@]}" "${pieces[@]}")
for f in "${always[@]}"; do [ -f "$z/$f" ] || fail "zip lacks $f"; done
for f in "${pieces[@]}"; do
  if [ ! -f "$z/$f" ]; then
    if [ $allow_missing -eq 1 ]; then echo "  WARNING: zip lacks $f (allowed)"; else fail "zip lacks $f"; fi
  fi
done
while read -r _ name; do
  rel=${name#"$top"/}
  printf '%s\n' "${expected[@]}" | grep -xF -- "$rel" >/dev/null || fail "zip holds an unexpected file: $rel"
done < "$work/zip-list"

same() { if cmp -s "$1" "$2"; then ok "$3"; else fail "$3: $1 differs from $2"; fi; }
same "$z/ltcgrouper.h" include/ltcgrouper.h "ltcgrouper.h is the public header"
same "$z/ltcgrouper_batch.h" include/ltcgrouper_batch.h "ltcgrouper_batch.h is the public batch header"
same "$z/assessments.txt" samples/assessments.txt "assessments.txt is the sample"
same "$z/ltcgrouper.def" windows/ltcgrouper.def "ltcgrouper.def"
for f in deck.txt expected.csv lines.csv; do
  same "$z/conformance/$f" "conformance/$f" "conformance/$f byte for byte"
done
# The deck's README for Notepad: UTF-8 with a byte order mark and CR LF, the
# README's text otherwise.
if head -c 3 "$z/conformance/README.txt" | cmp -s - <(printf '\xef\xbb\xbf') &&
   tail -c +4 "$z/conformance/README.txt" | sed 's/\r$//' | cmp -s - conformance/README.md &&
   [ "$(grep -c $'\r$' "$z/conformance/README.txt")" = "$(wc -l < "$z/conformance/README.txt")" ]; then
  ok "conformance/README.txt: the README with BOM and CR LF"
else
  fail "conformance/README.txt is not conformance/README.md with BOM and CR LF"
fi
[ ! -f "$z/ltcgrouper64.def" ] || same "$z/ltcgrouper64.def" windows/ltcgrouper64.def "ltcgrouper64.def"
same "$z/examples/ltc_struct_layout.c" examples/harness/ltc_struct_layout.c "examples/ltc_struct_layout.c"
same "$z/examples/c/ltc_harness.c" examples/harness/c/ltc_harness.c "examples/c/ltc_harness.c"
same "$z/examples/delphi/ltcgrouper.pas" examples/harness/delphi/ltcgrouper.pas "examples/delphi/ltcgrouper.pas"
same "$z/examples/delphi/ltc_harness.dpr" examples/harness/delphi/ltc_harness.dpr "examples/delphi/ltc_harness.dpr"
tr -d '\r' < "$z/LICENSE.txt" | cmp -s - LICENSE && ok "LICENSE.txt" || fail "LICENSE.txt is not LICENSE"
for f in Ltcgrouper.cs Harness.cs; do
  tr -d '\r' < "$z/examples/csharp/$f" | cmp -s - "examples/harness/csharp/$f" && ok "examples/csharp/$f" ||
    fail "examples/csharp/$f is not examples/harness/csharp/$f"
done
for f in "${always[@]}" "${pieces[@]}"; do
  [ ! -f "$z/$f" ] || [ -s "$z/$f" ] || fail "$f is empty"
done

# The Korean guide opens right in Notepad: UTF-8 with a byte order mark, CR LF.
readme=$z/읽어보기.txt
if /usr/bin/python3 - "$readme" "$version" "$z" <<'EOF'
import os, sys
path, version, top = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(path, "rb").read()
problems = []
if not data.startswith(b"\xef\xbb\xbf"):
    problems.append("no UTF-8 byte order mark")
try:
    text = data[3:].decode("utf-8")
except UnicodeDecodeError as e:
    problems.append("not UTF-8: %s" % e)
    text = ""
if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
    problems.append("line ends are not all CR LF")
if not data.endswith(b"\r\n"):
    problems.append("the last line has no CR LF")
if version not in text:
    problems.append("version %s not named" % version)
if "@VERSION@" in text:
    problems.append("@VERSION@ left in")
# Every file and folder of the zip is explained.
for name in sorted(os.listdir(top)):
    if name != os.path.basename(path) and name not in text:
        problems.append("%s not mentioned" % name)
for p in problems:
    print("읽어보기.txt: " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
then ok "읽어보기.txt: UTF-8 with BOM, CR LF, names every file"; else fail "읽어보기.txt"; fi

# The guides: HTML pages in UTF-8 that say so, and every link of a text of the
# zip (pages and 읽어보기.txt) leads to a file of the zip or to the web.
if /usr/bin/python3 - "$z" <<'EOF'
import os, re, sys, urllib.parse
top = sys.argv[1]
problems = []
for name in sorted(os.listdir(os.path.join(top, "docs"))):
    path = os.path.join(top, "docs", name)
    data = open(path, "rb").read()
    if not name.endswith(".html"):
        problems.append("docs/%s is not an HTML page" % name)
        continue
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.append("docs/%s is not UTF-8: %s" % (name, e))
        continue
    if not text.startswith("<!DOCTYPE html>") or '<meta charset="utf-8">' not in text:
        problems.append("docs/%s: no HTML5 page declaring UTF-8" % name)
    if "](" in re.sub(r"<pre>.*?</pre>|<code>.*?</code>", "", text, flags=re.S):
        problems.append("docs/%s: a Markdown link was left unconverted" % name)
    for target in re.findall(r'(?:href|src)="([^"]*)"', text):
        parts = urllib.parse.urlsplit(target)
        if parts.scheme in ("http", "https", "mailto") or target.startswith("#"):
            continue
        file = os.path.normpath(os.path.join(top, "docs", urllib.parse.unquote(parts.path)))
        if parts.scheme or not file.startswith(top + os.sep) or not os.path.isfile(file):
            problems.append("docs/%s links to %s, which is not in the zip" % (name, target))
readme = open(os.path.join(top, "읽어보기.txt"), encoding="utf-8-sig").read()
for target in re.findall(r"docs\\[^\s]+", readme):
    if not os.path.isfile(os.path.join(top, target.replace("\\", "/"))):
        problems.append("읽어보기.txt names %s, which is not in the zip" % target)
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
then ok "docs: HTML pages in UTF-8, every link within the zip"; else fail "docs"; fi

# DLLs: the format, exactly the public functions under plain names, only the
# two system imports (the Windows tests' own check).
check_dll() {  # DLL OBJDUMP FORMAT
  local dll=$1 objdump=$2 format=$3
  [ -f "$dll" ] || return 0
  if ! grep -q "file format $format" <<<"$("$objdump" -p "$dll")"; then
    fail "$(basename "$dll") is not $format"
  elif cmake -DOBJDUMP="$objdump" -DDLL="$dll" -P windows/check_exports.cmake > "$work/exports.log" 2>&1; then
    ok "$(basename "$dll"): $format, exports and imports"
  else
    cat "$work/exports.log" >&2; fail "$(basename "$dll") exports or imports"
  fi
}
check_dll "$z/ltcgrouper.dll" i686-w64-mingw32-objdump pei-i386
check_dll "$z/ltcgrouper64.dll" x86_64-w64-mingw32-objdump pei-x86-64

# The import libraries: a program built with the zip's header links against
# them and imports the plain names from the right DLL.
cat > "$work/host.c" <<'EOF'
#include <stdio.h>
#include "ltcgrouper.h"
int main(void)
{
    char code[LTC_CODE_SIZE];
    char message[LTC_MESSAGE_SIZE];
    ltc_explanation e;
    ltc_field f;
    e.size = sizeof e;
    f.size = sizeof f;
    printf("%s %d %d %d %d\n", ltc_version(), (int)ltc_version_number(),
           kx_cf_getcode12("", code, message), ltc_explain("", 0, &e), ltc_layout_field("", 0, &f));
    return 0;
}
EOF
check_import_lib() {  # TRIPLET DLL
  local cc=$1-gcc objdump=$1-objdump dll=$2
  [ -f "$z/$dll.a" ] || return 0
  local exe=$work/host-$1.exe
  if ! "$cc" -std=c99 -Wall -Wextra -pedantic -Werror -I"$z" "$work/host.c" "$z/$dll.a" -o "$exe" 2> "$work/host.log"; then
    cat "$work/host.log" >&2; fail "a program does not link against $dll.a"; return 0
  fi
  local names
  names=$("$objdump" -p "$exe" | awk -v dll="$dll" '
      /DLL Name:/ { inside = ($3 == dll) }
      inside && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' | sort | tr '\n' ' ')
  [ "$names" = "kx_cf_getcode12 ltc_explain ltc_layout_field ltc_version ltc_version_number " ] &&
    ok "$dll.a: a program imports the plain names from $dll" ||
    fail "$dll.a: a program imports \"$names\" from $dll"
}
check_import_lib i686-w64-mingw32 ltcgrouper.dll
check_import_lib x86_64-w64-mingw32 ltcgrouper64.dll

# The import libraries for MSVC: a program compiled for the MSVC target with
# the zip's header (windows/msvc_host.c, which needs no C runtime) links
# against each with lld-link and imports the plain names from the right DLL.
check_msvc_lib() {  # LIB DLL CLANG_TARGET MACHINE DLLTOOL_ARGS
  local lib=$1 dll=$2 target=$3 machine=$4 dlltool_args=$5
  [ -f "$z/$lib" ] || return 0
  local dir=$work/msvc-$machine
  mkdir -p "$dir"
  local k32=(CloseHandle@4 CreateFileA@28 ExitProcess@4 GetCommandLineA@0 GetStdHandle@4 ReadFile@20 WriteFile@20)
  [ "$machine" = x86 ] || k32=("${k32[@]%@*}")
  printf 'LIBRARY kernel32.dll\nEXPORTS\n' > "$dir/kernel32.def"
  printf '    %s\n' "${k32[@]}" >> "$dir/kernel32.def"
  # shellcheck disable=SC2086
  if ! { llvm-dlltool $dlltool_args -d "$dir/kernel32.def" -l "$dir/kernel32.lib" &&
         clang --target="$target" -ffreestanding -fno-builtin -fno-stack-protector -O2 -Wall -Wextra -Werror \
               -I"$z" -c windows/msvc_host.c -o "$dir/host.obj" &&
         lld-link /nologo /machine:"$machine" /subsystem:console /entry:main /nodefaultlib \
                  /out:"$dir/host.exe" "$dir/host.obj" "$z/$lib" "$dir/kernel32.lib"; } > "$dir/log" 2>&1; then
    cat "$dir/log" >&2; fail "a program built for MSVC does not link against $lib"; return 0
  fi
  local names
  names=$(x86_64-w64-mingw32-objdump -p "$dir/host.exe" | awk -v dll="$dll" '
      /DLL Name:/ { inside = ($3 == dll) }
      inside && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' | sort | tr '\n' ' ')
  [ "$names" = "kx_cf_getcode12 ltc_version_number " ] &&
    ok "$lib: a program linked by lld-link imports the plain names from $dll" ||
    fail "$lib: a program linked by lld-link imports \"$names\" from $dll"
}
if command -v llvm-dlltool >/dev/null && command -v clang >/dev/null && command -v lld-link >/dev/null; then
  check_msvc_lib ltcgrouper.lib ltcgrouper.dll i686-pc-windows-msvc x86 "-m i386 -k"
  check_msvc_lib ltcgrouper64.lib ltcgrouper64.dll x86_64-pc-windows-msvc x64 "-m i386:x86-64"
else
  fail "llvm-dlltool, clang or lld-link is missing (scripts/ensure_packages.sh windows installs them)"
fi
# The example C harness builds from the zip alone, against either DLL.
for lib in i686-w64-mingw32:ltcgrouper.dll x86_64-w64-mingw32:ltcgrouper64.dll; do
  [ -f "$z/${lib#*:}.a" ] || continue
  if "${lib%%:*}-gcc" -std=c99 -Wall -Wextra -pedantic -Werror -I"$z" "$z/examples/c/ltc_harness.c" \
       "$z/${lib#*:}.a" -o "$work/ltc_harness-${lib%%:*}.exe" 2> "$work/harness.log"; then
    ok "examples/c/ltc_harness.c builds against ${lib#*:}.a"
  else
    cat "$work/harness.log" >&2; fail "examples/c/ltc_harness.c does not build against ${lib#*:}.a"
  fi
done

if [ -f "$z/ltcgroup.exe" ]; then
  dump=$(x86_64-w64-mingw32-objdump -p "$z/ltcgroup.exe")
  grep -q 'file format pei-x86-64' <<<"$dump" || fail "ltcgroup.exe is not a 64-bit Windows program"
  # Nothing to install beside it: no imports of the toolchain's runtime DLLs.
  runtime=$(grep 'DLL Name:' <<<"$dump" | awk '{print $3}' | grep -i '^lib' || true)
  [ -z "$runtime" ] && ok "ltcgroup.exe: 64-bit, no runtime DLLs" || fail "ltcgroup.exe imports $runtime"
fi
if [ -f "$z/ltcgrouper-checker.html" ]; then
  page=$z/ltcgrouper-checker.html
  grep -qi '<html' "$page" || fail "ltcgrouper-checker.html is not an HTML page"
  # One file: no script, style sheet or image fetched from anywhere (data:
  # and blob: URLs are the page's own).
  refs=$(grep -Eoi '<(script|img|iframe|link)[^>]*>' "$page" |
         grep -Eoi "[[:space:]](src|href)=(\"[^\"]*|'[^']*|[^[:space:]>]+)" |
         sed -E "s/^[[:space:]]*(src|href)=[\"']?//I" | grep -Evi '^(data:|blob:|#)' || true)
  if [ -n "$refs" ]; then
    fail "ltcgrouper-checker.html loads other files: $refs"
  else
    ok "ltcgrouper-checker.html: one self-contained page"
  fi
fi

# ---- Debian package ---------------------------------------------------------
echo "== $deb"
field() { dpkg-deb -f "$dist/$deb" "$1"; }
[ "$(field Package)" = ltcgrouper ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"

# Files: exactly these (directories aside).
lib=usr/lib/$multiarch
dpkg-deb -c "$dist/$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
  sed 's|^\./||' | sort > "$work/deb-files"
sort > "$work/deb-expected" <<EOF
usr/bin/ltcgroup
usr/include/ltcgrouper.h
usr/include/ltcgrouper_batch.h
$lib/libltcgrouper.so -> libltcgrouper.so.$major
$lib/libltcgrouper.so.$major -> libltcgrouper.so.$version
$lib/libltcgrouper.so.$version
$lib/pkgconfig/ltcgrouper.pc
$lib/cmake/ltcgrouper/ltcgrouperConfig.cmake
$lib/cmake/ltcgrouper/ltcgrouperConfigVersion.cmake
$lib/cmake/ltcgrouper/ltcgrouperTargets.cmake
usr/share/man/man1/ltcgroup.1.gz
usr/share/doc/ltcgrouper/README.md
usr/share/doc/ltcgrouper/LICENSE
usr/share/doc/ltcgrouper/NOTICE
usr/share/doc/ltcgrouper/CHANGELOG.md
usr/share/doc/ltcgrouper/changelog.gz
usr/share/doc/ltcgrouper/copyright
usr/share/doc/ltcgrouper/ko/README.md
usr/share/doc/ltcgrouper/ko/ltcgroup.md
usr/share/doc/ltcgrouper/ko/checker.md
usr/share/doc/ltcgrouper/ko/developers.md
usr/share/doc/ltcgrouper/ko/grouping.md
usr/share/doc/ltcgrouper/ko/rules.md
usr/share/doc/ltcgrouper/ko/rules.html
usr/share/ltcgrouper/ltcgrouper-rules.json
usr/share/ltcgrouper/conformance/deck.txt
usr/share/ltcgrouper/conformance/expected.csv
usr/share/ltcgrouper/conformance/lines.csv
usr/share/ltcgrouper/conformance/README.md
EOF
# The exported targets' per-configuration file is named after the build type.
grep -vE "^$lib/cmake/ltcgrouper/ltcgrouperTargets-[a-z]+\.cmake$" "$work/deb-files" > "$work/deb-files-main"
grep -qE "^$lib/cmake/ltcgrouper/ltcgrouperTargets-[a-z]+\.cmake$" "$work/deb-files" ||
  fail "no ltcgrouperTargets-<configuration>.cmake in the package"
if diff -u "$work/deb-expected" "$work/deb-files-main" > "$work/deb-files.diff"; then
  ok "file list"
else
  cat "$work/deb-files.diff" >&2; fail "the package's files differ from the expected list"
fi

dest=$work/root
dpkg -x "$dist/$deb" "$dest"
doc=$dest/usr/share/doc/ltcgrouper

# The Korean guide, as written.
for guide in README ltcgroup checker developers grouping; do
  same "$doc/ko/$guide.md" "docs/ko/$guide.md" "ko/$guide.md is the Korean guide"
done
for f in deck.txt expected.csv lines.csv README.md; do
  same "$dest/usr/share/ltcgrouper/conformance/$f" "conformance/$f" "conformance/$f in the package"
done

# The copyright file in Debian's machine-readable format: the format line,
# the upstream name, one Files paragraph for everything under the NOTICE's
# holder, and the Apache-2.0 licence pointing at the system's copy.
if /usr/bin/python3 - "$doc/copyright" NOTICE <<'EOF'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
notice = open(sys.argv[2], encoding="utf-8").read()
holder = re.search(r"^Copyright (.+)$", notice, re.M).group(1)
# Paragraphs are separated by blank lines; a field goes on over the lines
# that start with a space.
paragraphs = []
for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
    fields, last = {}, None
    for line in block.split("\n"):
        if line[:1] in (" ", "\t") and last:
            fields[last] += "\n" + line.strip()
        elif ":" in line:
            last, value = line.split(":", 1)
            fields[last] = value.strip()
        else:
            sys.exit("copyright: not a field: %r" % line)
    paragraphs.append(fields)
problems = []
header = paragraphs[0]
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("no Format line of the machine-readable format")
if header.get("Upstream-Name") != "ltcgrouper":
    problems.append("Upstream-Name is not ltcgrouper")
files = [p for p in paragraphs if p.get("Files") == "*"]
if len(files) != 1:
    problems.append("not one Files: * paragraph")
else:
    if files[0].get("Copyright") != holder:
        problems.append("Copyright %r is not the NOTICE's %r" % (files[0].get("Copyright"), holder))
    if files[0].get("License") != "Apache-2.0":
        problems.append("License of the files is not Apache-2.0")
licences = [p for p in paragraphs if p.get("License", "").startswith("Apache-2.0\n")]
if len(licences) != 1 or "/usr/share/common-licenses/Apache-2.0" not in licences[0]["License"]:
    problems.append("no Apache-2.0 licence paragraph naming /usr/share/common-licenses/Apache-2.0")
for p in problems:
    print("copyright: " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
then ok "copyright: machine-readable, Apache-2.0, $(sed -n 's/^Copyright //p' NOTICE)"; else fail "copyright"; fi

# lintian: an error fails, warnings are shown.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (scripts/ensure_packages.sh installs it)"
elif ! lintian --tag-display-limit 0 "$dist/$deb" > "$work/lintian.txt" 2>&1 &&
     ! grep -q '^E: ' "$work/lintian.txt"; then
  cat "$work/lintian.txt" >&2; fail "lintian did not run"
else
  grep '^W: ' "$work/lintian.txt" | sed 's/^/  lintian: /' || true
  if grep -q '^E: ' "$work/lintian.txt"; then
    grep '^E: ' "$work/lintian.txt" >&2; fail "lintian reports errors"
  else
    ok "lintian: no error, $(grep -c '^W: ' "$work/lintian.txt" || true) warning(s)"
  fi
fi
so=$dest/$lib/libltcgrouper.so.$version
soname=$(objdump -p "$so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libltcgrouper.so.$major" ] && ok "soname $soname" || fail "soname is $soname"
exports=$(nm -D --defined-only "$so" | awk '$2 == "T" { print $3 }' | sort | tr '\n' ' ')
public=$(cmake -P cmake/public_functions.cmake 2>&1 | sort | tr '\n' ' ')
[ "$exports" = "$public" ] &&
  ok "the library exports the public functions only" || fail "the library exports: $exports"

# The rule reference and the catalogue as JSON hold the rules of the
# package's own library: the JSON parses and has its ids, kinds, versions,
# conditions and messages in its order, with every item placed in every
# version; the reference has an entry for every id, in the package as
# Markdown and HTML, and the zip holds the same HTML page (self-contained:
# nothing loaded from elsewhere) and the same JSON.
if /usr/bin/python3 - "$so" "$dest/usr/share/ltcgrouper/ltcgrouper-rules.json" "$doc/ko/rules.md" \
     "$doc/ko/rules.html" "$z/ltcgrouper-rules.json" "$z/docs/rules.html" > "$work/rules.txt" <<'EOF'
import ctypes, json, re, sys
so, deb_json, deb_md, deb_html, zip_json, zip_html = sys.argv[1:]
lib = ctypes.CDLL(so)
class Rule(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("id", ctypes.c_char * 24), ("kind", ctypes.c_int32),
                ("section", ctypes.c_char * 64), ("versions", ctypes.c_char * 64),
                ("items", ctypes.c_char * 1024), ("condition", ctypes.c_char * 1024),
                ("accepts", ctypes.c_char * 1024), ("message", ctypes.c_char * 208),
                ("message_cp949", ctypes.c_char * 135), ("leads_to", ctypes.c_char * 128),
                ("note", ctypes.c_char * 1024)]
rules = []
for i in range(lib.ltc_rule_count()):
    r = Rule(size=ctypes.sizeof(Rule))
    if lib.ltc_rule_get(i, ctypes.byref(r)) != 1:
        sys.exit("ltc_rule_get(%d) failed" % i)
    rules.append(r)
problems = []
kinds = {1: "intake", 2: "validation", 3: "classification"}
try:
    with open(deb_json, encoding="utf-8") as f:
        catalogue = json.load(f)
except (OSError, ValueError) as e:
    sys.exit("ltcgrouper-rules.json: %s" % e)
listed = catalogue.get("rules", [])
if [x.get("id") for x in listed] != [r.id.decode() for r in rules]:
    problems.append("ltcgrouper-rules.json: its ids are not the library's %d ids in order" % len(rules))
for x, r in zip(listed, rules):
    want = {"kind": kinds[r.kind], "section": r.section.decode(), "versions": r.versions.decode().split(),
            "condition": r.condition.decode(), "accepts": r.accepts.decode(), "message": r.message.decode(),
            "message_cp949_hex": r.message_cp949.hex(), "leads_to": r.leads_to.decode(),
            "note": r.note.decode(), "items": r.items.decode().split()}
    got = dict(x, items=[i.get("name") for i in x.get("items", [])])
    for key, value in want.items():
        if got.get(key) != value:
            problems.append("ltcgrouper-rules.json: %s: %s is %r, the library's %r" % (r.id.decode(), key, got.get(key), value))
    for item in x.get("items", []):
        if sorted(item.get("positions", {})) != sorted(want["versions"]):
            problems.append("ltcgrouper-rules.json: %s: %s is not placed in each version" % (r.id.decode(), item.get("name")))
if open(zip_json, "rb").read() != open(deb_json, "rb").read():
    problems.append("the zip's ltcgrouper-rules.json differs from the package's")
if open(zip_html, "rb").read() != open(deb_html, "rb").read():
    problems.append("the zip's docs/rules.html differs from the package's ko/rules.html")
md = open(deb_md, encoding="utf-8").read()
page = open(deb_html, encoding="utf-8").read()
for r in rules:
    rid = r.id.decode()
    if '### <a id="%s"></a>' % rid not in md:
        problems.append("ko/rules.md has no entry %s" % rid)
    if '<div class="rule" id="%s">' % rid not in page:
        problems.append("rules.html has no entry %s" % rid)
if '<meta charset="utf-8">' not in page or '<input id="q"' not in page:
    problems.append("rules.html: no charset or no search box")
for target in re.findall(r'(?:href|src)="([^"]*)"', page):
    if not target.startswith("#"):
        problems.append("rules.html loads or links %s" % target)
if re.search(r"<link|@import|url\(", page):
    problems.append("rules.html refers to an outside style sheet")
for p in problems[:20]:
    print(p, file=sys.stderr)
if len(problems) > 20:
    print("... and %d more" % (len(problems) - 20), file=sys.stderr)
print(len(rules))
sys.exit(1 if problems else 0)
EOF
then ok "rule reference (Markdown, HTML) and ltcgrouper-rules.json: the library's $(cat "$work/rules.txt") rules"
else fail "rule reference or ltcgrouper-rules.json"; fi

# Dependencies: every library the programs need comes from a package that
# Depends names (computed by dpkg-shlibdeps when the package was built).
depends=$(field Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for elf in "$dest/usr/bin/ltcgroup" "$so"; do
  for needed in $(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }'); do
    [ "$needed" != "libltcgrouper.so.$major" ] || continue
    owner=$(dpkg -S "/lib/$multiarch/$needed" "/usr/lib/$multiarch/$needed" 2>/dev/null | head -1 | cut -d: -f1 || true)
    if [ -z "$owner" ]; then
      fail "no installed package holds $needed (needed by $(basename "$elf"))"
    elif ! grep -qxF "$owner" <<<"$depends_names"; then
      fail "Depends ($depends) lacks $owner, which holds $needed"
    fi
  done
done
ok "Depends: $depends"

# ltcgroup and its man page, from the scratch root.
export LD_LIBRARY_PATH=$dest/$lib
ltcgroup=$dest/usr/bin/ltcgroup
ldd "$ltcgroup" | grep "$dest/$lib/libltcgrouper.so.$major" >/dev/null || fail "ltcgroup does not load the package's library"
"$ltcgroup" --version > "$work/version.txt"
grep -q "^ltcgrouper $version " "$work/version.txt" && ok "ltcgroup --version: $(cat "$work/version.txt")" ||
  fail "ltcgroup --version says: $(cat "$work/version.txt")"
man=$dest/usr/share/man/man1/ltcgroup.1.gz
if gzip -t "$man" && zcat "$man" | grep '^\.TH LTCGROUP "1"' >/dev/null && zcat "$man" | grep -F -- '\-\-summary' >/dev/null; then
  ok "man page"
else
  fail "the man page is not ltcgroup's"
fi

# What a program built against the package must print for the sample: the
# version, then result and group per line, as ltcgroup reports them.
{ cat "$work/version.txt"
  "$ltcgroup" samples/assessments.txt | tail -n +2 | cut -d, -f4,5 | tr -d '\r'
} > "$work/expected.txt"

cat > "$work/group_file.c" <<'EOF'
/* Prints the library version, then "result,group" for every line of a file. */
#include <ltcgrouper.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    static char line[4096];
    FILE *in;
    if (argc != 2 || (in = fopen(argv[1], "rb")) == NULL)
        return 2;
    printf("%s\n", ltc_version());
    while (fgets(line, sizeof line, in)) {
        char code[LTC_CODE_SIZE];
        char message[LTC_MESSAGE_SIZE];
        if (kx_cf_getcode12(line, code, message) == 1) {
            const char *end = memchr(code, 0, sizeof code);
            printf("1,%.*s\n", end ? (int)(end - code) : (int)sizeof code, code);
        } else {
            printf("-1,\n");
        }
    }
    fclose(in);
    return 0;
}
EOF

# pkg-config, with the scratch root as its system root.
pc() { PKG_CONFIG_SYSROOT_DIR=$dest PKG_CONFIG_LIBDIR=$dest/$lib/pkgconfig pkg-config "$@"; }
if [ "$(pc --modversion ltcgrouper)" != "$version" ]; then
  fail "pkg-config --modversion ltcgrouper: $(pc --modversion ltcgrouper || true)"
elif ! gcc -std=c99 -Wall -Wextra -pedantic -Werror "$work/group_file.c" -o "$work/group_pc" \
          $(pc --cflags --libs ltcgrouper) 2> "$work/pc.log"; then
  cat "$work/pc.log" >&2; fail "a C program does not build with pkg-config --cflags --libs ltcgrouper"
elif ! "$work/group_pc" samples/assessments.txt | cmp -s - "$work/expected.txt"; then
  fail "the program built with pkg-config gives other results than ltcgroup"
else
  ok "pkg-config: $(pc --cflags --libs ltcgrouper | sed "s|$dest|<root>|g"); results as ltcgroup's"
fi

# find_package, with the scratch root on CMAKE_PREFIX_PATH.
mkdir -p "$work/fp"
cp "$work/group_file.c" "$work/fp/"
cat > "$work/fp/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(group_file C)
find_package(ltcgrouper $version REQUIRED CONFIG)
message(STATUS "ltcgrouper_DIR=\${ltcgrouper_DIR}")
add_executable(group_file group_file.c)
target_link_libraries(group_file PRIVATE ltcgrouper::ltcgrouper)
EOF
if ! cmake -S "$work/fp" -B "$work/fp/build" -G Ninja -DCMAKE_PREFIX_PATH="$dest/usr" > "$work/fp.log" 2>&1 ||
   ! cmake --build "$work/fp/build" >> "$work/fp.log" 2>&1; then
  cat "$work/fp.log" >&2; fail "a program does not build with find_package(ltcgrouper)"
elif ! grep -q "ltcgrouper_DIR=$dest/$lib/cmake/ltcgrouper" "$work/fp.log"; then
  fail "find_package found another ltcgrouper: $(grep ltcgrouper_DIR= "$work/fp.log")"
elif ! "$work/fp/build/group_file" samples/assessments.txt | cmp -s - "$work/expected.txt"; then
  fail "the program built with find_package gives other results than ltcgroup"
else
  ok "find_package(ltcgrouper $version): ltcgrouper::ltcgrouper; results as ltcgroup's"
fi
# The version file turns away a request for the next major version.
sed -i "s/find_package(ltcgrouper $version /find_package(ltcgrouper $((major + 1)).0 /" "$work/fp/CMakeLists.txt"
if cmake -S "$work/fp" -B "$work/fp/build-next" -G Ninja -DCMAKE_PREFIX_PATH="$dest/usr" > "$work/fp-next.log" 2>&1; then
  fail "find_package(ltcgrouper $((major + 1)).0) accepted version $version"
else
  ok "find_package(ltcgrouper $((major + 1)).0) refuses $version"
fi
unset LD_LIBRARY_PATH

# ---- The same bytes again (optional) ----------------------------------------
# differences A B: shows what differs between two packages or two zips.
differences() {
  local a=$1 b=$2 d=$work/differences
  rm -rf "$d"
  mkdir -p "$d/a" "$d/b"
  case "$a" in
    *.deb)
      diff <(dpkg-deb -I "$a") <(dpkg-deb -I "$b") >&2 || true
      diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") >&2 || true
      dpkg-deb -R "$a" "$d/a/x"
      dpkg-deb -R "$b" "$d/b/x" ;;
    *.zip)
      local list='import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, i.date_time, oct(i.external_attr >> 16), i.CRC, i.file_size)'
      diff <(/usr/bin/python3 -c "$list" "$a") <(/usr/bin/python3 -c "$list" "$b") >&2 || true
      /usr/bin/python3 -m zipfile -e "$a" "$d/a/x"
      /usr/bin/python3 -m zipfile -e "$b" "$d/b/x" ;;
  esac
  diff -rq "$d/a/x" "$d/b/x" >&2 || true
}

# The second build differs from the first in everything that must not
# reach a shipped file: the folder of the sources and of every tree, the
# time (it runs later; __DATE__, __TIME__ and __TIMESTAMP__ stop any
# reproducible build, see LTC_REPRODUCIBLE), the order in which folders list
# their files (the copy is on tmpfs, which lists them in an order of its own,
# here newest first; ext4 lists the same names in the same order in any
# folder, so a copy there would hide that), the host name where it can,
# Python's string hashing, and the order in which parallel jobs finish.
if [ $reproducible -eq 1 ]; then
  again=build/release-again
  rm -rf "$again"
  mkdir -p "$again"
  # (The copy and its trees take about 70 MB.)
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
     [ "$(df -k --output=avail /dev/shm | tail -n 1)" -gt 524288 ] &&
     copy=$(mktemp -d /dev/shm/ltcgrouper-again.XXXXXX); then
    trap 'rm -rf "$copy"' EXIT
    echo "== the release built again, from a copy of the sources in $copy (tmpfs)"
  else
    copy=$root/$again/sources
    mkdir -p "$copy"
    echo "== the release built again, from a copy of the sources in $copy"
    echo "  (no tmpfs with 512 MB free at /dev/shm: the copy lists its files in the same order as the work tree)"
  fi
  started=$SECONDS
  # The files git has or would have, as the work tree has them.
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done |
      tar --null -T - -cf - | tar -xf - -C "$copy"
  else
    tar --exclude=./build --exclude='./build-*' --exclude=./dist -cf - . | tar -xf - -C "$copy"
  fi
  # The copy is no git checkout: it is dated as release.sh dates this one.
  sde=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
  again_args=(--out "$root/$again/dist")
  [ $allow_missing -eq 0 ] || again_args+=(--allow-missing)
  # Under another host name where this user may give it one (root, in a
  # namespace of its own).
  other_host=()
  if unshare --uts true 2>/dev/null; then
    other_host=(unshare --uts sh -c 'hostname ltcgrouper-again && exec "$@"' sh)
    echo "  (host name: ltcgrouper-again)"
  fi
  if ! (cd "$copy" && SOURCE_DATE_EPOCH=$sde "${other_host[@]}" scripts/release.sh "${again_args[@]}") \
       > "$work/again.log" 2>&1; then
    tail -n 40 "$work/again.log" >&2
    fail "the second build failed (log: $work/again.log)"
  else
    for f in "$deb" "$zip"; do
      if cmp -s "$dist/$f" "$again/dist/$f"; then
        ok "$f: the same bytes from the second build"
      else
        differences "$dist/$f" "$again/dist/$f"
        fail "$f differs from the second build's $again/dist/$f"
      fi
    done
  fi
  rm -rf "$copy"
  echo "  (the second build took $((SECONDS - started)) s)"
fi

# ---- A real installation (optional) -----------------------------------------
if [ $dpkg_install -eq 1 ]; then
  echo "== dpkg -i $deb on this machine"
  if dpkg-query -W -f='${Status}' ltcgrouper 2>/dev/null | grep installed >/dev/null; then
    echo "check_release.sh: ltcgrouper is installed already; not touching it" >&2; exit 2
  fi
  dpkg -i "$dist/$deb"
  dpkg -L ltcgrouper > "$work/installed.txt"
  ltcgroup --version | grep "^ltcgrouper $version " >/dev/null || fail "installed ltcgroup --version"
  man -w ltcgroup > /dev/null 2>&1 || [ -f /usr/share/man/man1/ltcgroup.1.gz ] || fail "no man page"
  gcc "$work/group_file.c" -o "$work/group_sys" $(pkg-config --cflags --libs ltcgrouper) &&
    "$work/group_sys" samples/assessments.txt | cmp -s - "$work/expected.txt" &&
    ok "installed: pkg-config program" || fail "installed: pkg-config program"
  rm -rf "$work/fp/build"
  sed -i "s/find_package(ltcgrouper $((major + 1)).0 /find_package(ltcgrouper $version /" "$work/fp/CMakeLists.txt"
  cmake -S "$work/fp" -B "$work/fp/build" -G Ninja > "$work/fp-sys.log" 2>&1 &&
    cmake --build "$work/fp/build" >> "$work/fp-sys.log" 2>&1 &&
    "$work/fp/build/group_file" samples/assessments.txt | cmp -s - "$work/expected.txt" &&
    ok "installed: find_package program" || { cat "$work/fp-sys.log" >&2; fail "installed: find_package program"; }
  dpkg --purge ltcgrouper
  # Nothing of the package is left: no file, no folder of its own, no
  # library in the loader's cache.
  left=()
  while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
      if [ ! -d "$path" ] || [[ "$path" == *ltcgrouper* ]]; then left+=("$path"); fi
    fi
  done < "$work/installed.txt"
  ldconfig -p | grep libltcgrouper >/dev/null && left+=("libltcgrouper in the ldconfig cache")
  [ ${#left[@]} -eq 0 ] && ok "purged: nothing left" || fail "left after purge: ${left[*]}"
fi

if [ $failures -gt 0 ]; then
  echo "check_release.sh: $failures check(s) failed" >&2
  exit 1
fi
echo "check_release.sh: release $version checked: all checks passed"
[ $allow_missing -eq 0 ] || echo "check_release.sh: (pieces missing from the zip were allowed)"
