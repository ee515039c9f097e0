#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a private prefix of the
# build tree (the Windows build's CMAKE_CROSSCOMPILING_EMULATOR).
#
#   run_wine.sh [--win64] PROGRAM.exe ARGS...   run one program
#   run_wine.sh [--win64] --start               make the prefix unless it is
#                                               there, start a wineserver
#   run_wine.sh [--win64] --stop                stop that wineserver
#   run_wine.sh [--win64] --prepare             only make the prefix (while
#                                               the tree builds, say)
#
# Without --win64 programs start through the wine command (the 32-bit
# loader); with it (the 64-bit build, cmake/mingw-x86_64.cmake) through the
# 64-bit loader.  Either way the prefix is a 64-bit one (WINEARCH=win64),
# made by the 64-bit loader: for 32-bit programs with Wine's 32-bit (WoW64)
# half, which runs them; for the 64-bit build without it where that can be
# had (see boot_win64).
#
# The prefix is $LTC_WINEPREFIX, else wine-prefix/ in the current directory
# (CTest runs tests in the build directory).  A prefix is made once and kept
# while the same Wine serves it (see --start).  Local time is TZ=KST-9: the
# C runtime (msvcrt) reads a POSIX zone like this one, but not Asia/Seoul.
set -euo pipefail

win64=0
if [ "${1:-}" = --win64 ]; then
  win64=1
  shift
fi

export WINEPREFIX="${LTC_WINEPREFIX:-$PWD/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export TZ=KST-9
unset DISPLAY WAYLAND_DISPLAY

# A 64-bit wineserver serves 32-bit programs too, and runs natively even
# where 32-bit Linux programs need an emulator.
if [ -z "${WINESERVER:-}" ] && [ -x /usr/lib/wine/wineserver64 ]; then
  export WINESERVER=/usr/lib/wine/wineserver64
fi
server="${WINESERVER:-wineserver}"

export WINEARCH=win64
# The 64-bit loader itself: the wine command starts the 32-bit loader first,
# which needs the emulator where 32-bit Linux programs do.
loader64=/usr/lib/wine/wine64
[ -x "$loader64" ] || loader64=$(command -v wine64 || echo wine)
if [ $win64 -eq 1 ]; then
  loader=$loader64
else
  loader=wine
fi
# Where 32-bit programs run under qemu's user-mode emulator, Wine must find
# the address of its shared user data (0x7ffe0000) free; with qemu's own
# choice of guest address space it at times does not ("failed to map the
# shared user data"), with a 4 GB space reserved up front it does.  A
# kernel that runs 32-bit programs itself ignores this.
export QEMU_RESERVED_VA="${QEMU_RESERVED_VA:-0xffff0000}"

# Creates the 64-bit prefix.  Wine would also install its 32-bit (WoW64)
# half into it, running the 32-bit loader, which takes minutes where that
# loader runs under an emulator; the 64-bit tests need none of it.  So, where
# a private mount namespace can be had, the prefix is made with the 32-bit
# loader hidden: it holds only the 64-bit half (C:\windows\syswow64 stays
# absent).  Elsewhere it is made the usual way, with both halves.  Prints
# the halves made (wineboot's own output goes to the log).
boot_win64() {
  local loader32 log="$WINEPREFIX/wineboot.log"
  loader32="$(dirname "$(readlink -f "$loader64")")/wine"
  if [ -e "$loader32" ] && unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private \
      sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' sh "$loader32" "$loader64" wineboot.exe -u \
      </dev/null >"$log" 2>&1
    echo win64
  else
    "$loader64" wineboot.exe -u </dev/null >"$log" 2>&1
    echo wow64
  fi
}

# The prefix's mark, written once wineboot has made it: the halves it holds
# ("wow64": 64-bit and 32-bit programs, "win64": 64-bit ones) and the Wine
# version.  A prefix is kept while its mark names this Wine and the halves
# these programs need; else it is made again (a newer Wine would otherwise
# update it at the first program's start, as slowly, unannounced).
mark="$WINEPREFIX/.ltc-prefix"
prefix_fits() {
  local halves version
  [ -f "$mark" ] && read -r halves version <"$mark" || return 1
  [ "$version" = "$("$loader64" --version)" ] && { [ "$halves" = wow64 ] || [ $win64 -eq 1 ]; }
}

# A wineserver that stays while the tests run (one already running serves
# as well).  Detached from the caller's output: Wine's helper processes
# outlive this script and would hold a pipe open.
start_server() {
  "$server" -p </dev/null >/dev/null 2>&1 || true
}

case "${1:-}" in
  --start|--prepare)
    # One maker at a time (--prepare and then the tests' --start, or two
    # test runs, may come together); the maker's Wine processes do not hold
    # the lock.
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec flock -o "$WINEPREFIX.lock" "$0" $([ $win64 -eq 0 ] || echo --win64) --make-prefix "$1"
    ;;
  --make-prefix)  # (theirs, holding the lock)
    keep_server=0
    [ "${2:-}" = --prepare ] || keep_server=1
    if ! prefix_fits; then
      # Only a prefix this script made is removed (a mark, or the log of
      # an earlier version of it).
      if [ -d "$WINEPREFIX" ] && [ -n "$(ls -A "$WINEPREFIX")" ] &&
         [ ! -f "$mark" ] && [ ! -f "$WINEPREFIX/wineboot.log" ]; then
        echo "run_wine.sh: $WINEPREFIX is not a prefix that this script made; remove it or set LTC_WINEPREFIX" >&2
        exit 1
      fi
      "$server" -k </dev/null >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX"
      mkdir -p "$WINEPREFIX"
      echo "making" >"$mark"
      [ $keep_server -eq 0 ] || start_server
      # Wine's set-up registers its browser, media and printing parts too,
      # and starts a program to register iexplore.exe: no test here loads
      # them, and under the emulator they took 114 of the 247 s that making
      # a prefix with the 32-bit half took.  Left out here only; programs
      # start with the overrides above.
      export WINEDLLOVERRIDES="iexplore.exe,winegstreamer,wineqtdecoder,quartz,qcap,qedit,devenum,mp3dmod,windowscodecs,winevulkan,wineps.drv,$WINEDLLOVERRIDES"
      halves=wow64
      rc=0
      if [ $win64 -eq 1 ]; then
        halves=$(boot_win64) || rc=$?
      else
        "$loader64" wineboot.exe -u </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 || rc=$?
      fi
      if [ $rc -ne 0 ]; then
        echo "run_wine.sh: wineboot failed; see $WINEPREFIX/wineboot.log" >&2
        exit 1
      fi
      echo "$halves $("$loader64" --version)" >"$mark"
    elif [ $keep_server -eq 1 ]; then
      start_server
    fi
    ;;
  --stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    # Output through a file: a pipe could be held open by Wine's helpers.
    out=$(mktemp)
    trap 'rm -f "$out"' EXIT
    rc=0
    "$loader" "$@" </dev/null >"$out" 2>&1 || rc=$?
    tr -d '\r' <"$out"
    exit "$rc"
    ;;
esac
