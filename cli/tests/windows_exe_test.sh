#!/usr/bin/env bash
# ltcgroup.exe under Wine against the native ltcgroup: the same runs on the
# same inputs must give the same bytes on standard output (and in -o files)
# and the same exit status; a failing run must say why on standard error.
# Both run with TZ=KST-9, in the same folder, on relative file names.
#
# Usage: windows_exe_test.sh ltcgroup.exe NATIVE_LTCGROUP MAKE_VARIED_INPUT SAMPLE
# (MAKE_VARIED_INPUT: the native build's bench/make_varied_input)
# The Wine prefix is $LTC_WINEPREFIX, else wine-prefix/ in the current folder.
set -euo pipefail
exe=$(realpath "$1") native=$(realpath "$2") make_varied_input=$(realpath "$3") sample=$(realpath "$4")
here=$(cd "$(dirname "$0")/../.." && pwd)
export LTC_WINEPREFIX="${LTC_WINEPREFIX:-$PWD/wine-prefix}"
# The 64-bit loader itself: the `wine` script would start the 32-bit one.
if [ -x /usr/lib/wine/wine64 ]; then export LTC_WINE=/usr/lib/wine/wine64; else export LTC_WINE=wine64; fi
"$here/windows/run_wine.sh" --win64 --start
trap '"$here/windows/run_wine.sh" --win64 --stop' EXIT
export WINEARCH=win64 WINEPREFIX="$LTC_WINEPREFIX" WINELOADER="$LTC_WINE" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" TZ=KST-9
# Both speak English unless a run asks otherwise (Wine takes the user's
# display language from the locale variables, and the character set of file
# names and arguments: UTF-8).
export LC_ALL=C.UTF-8
unset LC_MESSAGES LANG
[ -x /usr/lib/wine/wineserver64 ] && export WINESERVER=/usr/lib/wine/wineserver64
unset DISPLAY WAYLAND_DISPLAY

work=$PWD/exe_test
rm -rf "$work"
mkdir -p "$work/native" "$work/exe"
cd "$work"

# Inputs, by relative name.
cp "$sample" sample.txt
# Varied lines (every form version, dates over the whole range, rejections
# at parsing and by rules), with CR LF ends; varied.txt mixes them with LF.
"$make_varied_input" 10000 varied_crlf.txt >/dev/null
sed 's/\r$//' varied_crlf.txt > varied_lf.txt
LC_ALL=C awk 'NR % 3 != 1 { sub(/\r$/, "") } 1' varied_crlf.txt > varied.txt
iconv -f CP949 -t UTF-8 sample.txt > sample_utf8.txt
{ printf '\xef\xbb\xbf'; head -5 sample_utf8.txt; printf '091\xff\xfe broken\n091 a smile \xf0\x9f\x98\x80\n'; tail -3 sample_utf8.txt; } > utf8_mixed.txt
{ head -3 sample.txt; printf '\n\r\n'; printf '091\0hidden\n'; head -c 5000 /dev/zero | tr '\0' 'x'; printf '\n'
  head -1 varied.txt | tr -d '\r\n'; printf 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\n'; head -2 sample.txt | tail -1 | tr -d '\r\n'; } > odd.txt
# Expected results for verify: the native rows' line, result, group and
# message (the column before the last, rule; the others hold no comma), with CR LF; results
# in CP949 with LF, the same and with a wrong group, a missing line and one
# too many.
{ printf 'line,result,group,message\r\n'; "$native" sample.txt | tail -n +2 | sed 's/,[^,]*\r$/\r/' | cut -d, -f2,4,5,10-; } > expected.csv
iconv -f UTF-8 -t CP949 expected.csv | LC_ALL=C sed 's/\r$//' > results.csv
LC_ALL=C sed -e '2s/,A[0-9][0-9],/,A99,/' -e '7d' -e '$a 999,1,A11,' results.csv > results_broken.csv
# Every run: its arguments, and its standard input after a "<".
runs=(
  "sample.txt"
  "--format jsonl sample.txt"
  "--summary sample.txt"
  "--summary --no-rows varied.txt"
  "--threads 1 varied.txt"
  "--threads 8 --format jsonl varied.txt"
  "--all-findings --threads 3 varied.txt"
  "--all-findings --format jsonl varied.txt"
  "varied_lf.txt varied_crlf.txt"
  "- < varied_crlf.txt"
  "--format jsonl - < sample.txt"
  "odd.txt"
  "--format jsonl --all-findings odd.txt"
  "--input-encoding utf-8 sample_utf8.txt"
  "--input-encoding utf-8 --format jsonl utf8_mixed.txt"
  "--input-encoding utf-8 - < utf8_mixed.txt"
  "sample_utf8.txt"
  "--summary --no-rows sample.txt sample_utf8.txt utf8_mixed.txt"
  "--input-encoding cp949 sample_utf8.txt"
  "explain -n 3 sample_utf8.txt"
  "explain -n 6 odd.txt"
  "--bom sample.txt"
  "--format ko-table --threads 4 varied.txt"
  "--format ko-table --all-findings utf8_mixed.txt"
  "rules --format md --version U"
  "rules --format jsonl"
  "--fail-on-reject sample.txt"
  "--fail-on-reject sample.txt sample.txt"
  "explain sample.txt"
  "explain -n 4 --all-findings sample.txt"
  "explain -n 2 - < varied.txt"
  "explain --input-encoding utf-8 -n 3 sample_utf8.txt"
  "sample.txt missing.txt"
  "--format xml sample.txt"
  "--no-rows -o out.csv sample.txt"
  "--bom --format jsonl sample.txt"
  "explain -n 999 sample.txt"
  "verify expected.csv results.csv"
  "verify expected.csv results_broken.csv"
  "verify expected.csv - < results_broken.csv"
  "verify expected.csv sample.txt"
  "verify expected.csv missing.csv"
)
failures=0
run_both() {  # NAME ARGS...; standard input from $stdin (a name within each folder)
  local name=$1; shift
  (cd native && "$native" "$@" <"$stdin" >"../native/$name.out" 2>"../native/$name.err"; echo $? >"../native/$name.rc") || true
  (cd exe && "$LTC_WINE" "$exe" "$@" <"$stdin" >"../exe/$name.out" 2>"../exe/$name.err"; echo $? >"../exe/$name.rc") || true
}
compare() {  # NAME DESCRIPTION
  local name=$1 what=$2
  if ! cmp -s "native/$name.rc" "exe/$name.rc"; then
    echo "FAIL $what: exit status $(cat native/$name.rc) natively, $(cat exe/$name.rc) on Windows"; failures=$((failures + 1)); return
  fi
  if ! cmp -s "native/$name.out" "exe/$name.out"; then
    echo "FAIL $what: standard output differs"; cmp "native/$name.out" "exe/$name.out" | head -1
    failures=$((failures + 1)); return
  fi
  if [ "$(cat native/$name.rc)" -ne 0 ] && [ "$(cat native/$name.rc)" -ne 1 ] && ! grep -q '^ltcgroup: ' "exe/$name.err"; then
    echo "FAIL $what: no 'ltcgroup: ' message on standard error"; failures=$((failures + 1)); return
  fi
  echo "ok   $what (exit $(cat exe/$name.rc), $(wc -c <"exe/$name.out") bytes)"
}
# Inputs seen from both folders by the same relative names.
for f in *.txt *.csv; do ln -s "../$f" "native/$f"; ln -s "../$f" "exe/$f"; done
i=0
for r in "${runs[@]}"; do
  i=$((i + 1))
  args=${r%% < *} stdin=/dev/null
  [ "$args" != "$r" ] && stdin="${r##* < }"
  # shellcheck disable=SC2086
  run_both "run$i" $args
  compare "run$i" "ltcgroup $r"
done

# Output files: written in binary mode, byte for byte the native ones.
for opts in "" "--format jsonl" "--bom" "--all-findings"; do
  i=$((i + 1)); stdin=/dev/null
  # shellcheck disable=SC2086
  run_both "run$i" $opts -o out.csv varied_crlf.txt sample.txt
  if cmp -s native/out.csv exe/out.csv && cmp -s "native/run$i.rc" "exe/run$i.rc"; then
    echo "ok   ltcgroup $opts -o out.csv ($(wc -c <exe/out.csv) bytes)"
  else
    echo "FAIL ltcgroup $opts -o out.csv: the files differ"; failures=$((failures + 1))
  fi
  rm -f native/out.csv exe/out.csv
done

# Hangul in the names of a folder and a file, as input, as -o and in the rows
# (UTF-8).  Wine's ANSI code page is 1252 here, so names that went through it
# could not be opened.
for dir in native exe; do mkdir -p "$dir/홍길동"; cp sample.txt "$dir/홍길동/11월평가.txt"; done
hangul_runs=(
  "홍길동/11월평가.txt"
  "--format jsonl --summary 홍길동/11월평가.txt"
  "explain -n 2 홍길동/11월평가.txt"
  "-o 홍길동/11월평가.txt 홍길동/11월평가.txt"
)
for r in "${hangul_runs[@]}"; do
  i=$((i + 1)); stdin=/dev/null
  # shellcheck disable=SC2086
  run_both "run$i" $r
  compare "run$i" "ltcgroup $r"
done
if ! grep -q '^홍길동/11월평가.txt,1,' "exe/run$((i - 3)).out"; then
  echo "FAIL the file column does not name 홍길동/11월평가.txt in UTF-8"; failures=$((failures + 1))
fi
i=$((i + 1)); run_both "run$i" --bom -o 홍길동/결과.csv 홍길동/11월평가.txt sample.txt
if cmp -s native/홍길동/결과.csv exe/홍길동/결과.csv && cmp -s "native/run$i.rc" "exe/run$i.rc" &&
   ! ls -a exe/홍길동 | grep -q 'ltcgroup-'; then
  echo "ok   ltcgroup -o 홍길동/결과.csv 홍길동/11월평가.txt ($(wc -c <exe/홍길동/결과.csv) bytes)"
else
  echo "FAIL ltcgroup -o 홍길동/결과.csv: the files differ, or a temporary file was left"; failures=$((failures + 1))
fi

# The help and the language: "/?" asks for the help on Windows; a Korean
# user (display language Korean) gets what --lang ko gives natively; Korean
# text is the same bytes in a file or a pipe.  Standard output, standard
# error (whose lines end in CR LF on Windows) and the exit status must be
# those of the native run.
exe_vs_native() {  # DESCRIPTION LOCALE_OF_THE_EXE EXE_ARGS NATIVE_ARGS
  local what=$1 locale=$2 exe_args=$3 native_args=$4
  i=$((i + 1))
  set -f  # "/?" is no pattern
  # shellcheck disable=SC2086
  (cd native && "$native" $native_args </dev/null >"run$i.out" 2>"run$i.err"; echo $? >"run$i.rc") || true
  # shellcheck disable=SC2086
  (cd exe && LC_ALL=$locale "$LTC_WINE" "$exe" $exe_args </dev/null >"run$i.out" 2>"run$i.err"; echo $? >"run$i.rc") || true
  set +f
  if cmp -s "native/run$i.out" "exe/run$i.out" && cmp -s "native/run$i.err" <(tr -d '\r' <"exe/run$i.err") &&
     cmp -s "native/run$i.rc" "exe/run$i.rc" && { [ "$(cat "exe/run$i.rc")" != 0 ] || [ -s "exe/run$i.out" ]; }; then
    echo "ok   $what"
  else
    echo "FAIL $what: exit $(cat "exe/run$i.rc") on Windows, $(cat "native/run$i.rc") natively;" \
         "standard output $(cmp "native/run$i.out" "exe/run$i.out" 2>&1 | head -1);" \
         "standard error: $(head -c 200 "exe/run$i.err")"
    failures=$((failures + 1))
  fi
}
exe_vs_native "ltcgroup.exe /? prints the help" C.UTF-8 "/?" "--help"
exe_vs_native "ltcgroup.exe explain /? prints explain's help" C.UTF-8 "explain /?" "explain --help"
exe_vs_native "a Korean user gets the Korean help" ko_KR.UTF-8 "--help" "--lang ko --help"
exe_vs_native "--lang en beats a Korean user's language" ko_KR.UTF-8 "--lang en --help" "--help"
exe_vs_native "the Korean summary" ko_KR.UTF-8 "--summary --no-rows sample.txt varied.txt" \
  "--lang ko --summary --no-rows sample.txt varied.txt"
exe_vs_native "a Korean error" C.UTF-8 "--lang ko sample.txt missing.txt" "--lang ko sample.txt missing.txt"

# A reader that goes away ends the run quietly (141, as a shell gives SIGPIPE,
# and nothing on standard error), leaving an -o file as it was: head -1 once
# it read a line, or a reader that closed the pipe before the run started.
closed_pipe() {  # COMMAND...: standard output a pipe whose reader is gone
  rm -f ready; mkfifo ready
  { read -r _ <ready; "$@"; } | { exec 0<&-; echo >ready; }
}
head_pipe() { "$@" | head -1 >/dev/null; }
pipe_runs=(
  "head_pipe varied.txt"
  "head_pipe --format jsonl --all-findings varied.txt"
  "closed_pipe varied.txt"
  "closed_pipe --summary --no-rows varied.txt"
  "closed_pipe explain -n 3 varied.txt"
  "closed_pipe verify expected.csv results_broken.csv"
  "closed_pipe --summary -o prev.csv varied.txt"
)
for r in "${pipe_runs[@]}"; do
  read -r reader args <<<"$r"
  for dir in native exe; do
    echo "earlier rows" >"$dir/prev.csv"
    program=$native; [ $dir = exe ] && program="$LTC_WINE $exe"
    # shellcheck disable=SC2086
    (cd $dir && set +o pipefail && $reader sh -c '"$@" 2>pipe.err; echo $? >pipe.rc' sh $program $args) || true
  done
  if [ "$(cat exe/pipe.rc)" = 141 ] && [ "$(cat native/pipe.rc)" = 141 ] && [ ! -s exe/pipe.err ] &&
     [ "$(cat exe/prev.csv)" = "$(cat native/prev.csv)" ] && ! ls -a exe | grep -q 'ltcgroup-'; then
    echo "ok   ltcgroup $args | $reader (exit 141)"
  else
    echo "FAIL ltcgroup $args | $reader: exit $(cat exe/pipe.rc) on Windows, $(cat native/pipe.rc) natively;" \
         "standard error: $(head -c 200 exe/pipe.err); prev.csv: $(head -c 40 exe/prev.csv)"
    failures=$((failures + 1))
  fi
done

# An existing output is kept by a failing run and by one whose output is its input.
for dir in native exe; do echo "earlier rows" >"$dir/prev.csv"; cp sample.txt "$dir/own.txt"; done
i=$((i + 1)); stdin=/dev/null; run_both "run$i" -o prev.csv sample.txt missing.txt
compare "run$i" "a failing run with -o prev.csv"
i=$((i + 1)); run_both "run$i" -o own.txt own.txt
compare "run$i" "-o own.txt own.txt"
# (Not "-o own.txt - < own.txt": under Wine a standard input redirected from
# a file is a handle GetFileInformationByHandle refuses, so the program
# cannot tell which file it is; the native tests cover that case.)
for dir in native exe; do
  if [ "$(cat $dir/prev.csv)" != "earlier rows" ] || ! cmp -s "$dir/own.txt" sample.txt ||
     ls -a "$dir" | grep -q 'ltcgroup-'; then
    echo "FAIL $dir: an existing file changed, or a temporary file was left"; failures=$((failures + 1))
  fi
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
