#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a private prefix of the
# build tree (the Windows build's CMAKE_CROSSCOMPILING_EMULATOR).
#
#   run_wine.sh PROGRAM.exe ARGS...   run one program
#   run_wine.sh --start               create the prefix, start a wineserver
#   run_wine.sh --stop                stop that wineserver
#
# The prefix is $LTC_WINEPREFIX, else wine-prefix/ in the current directory
# (CTest runs tests in the build directory).  The loader is $LTC_WINE, else
# `wine`; 64-bit programs run natively with LTC_WINE=/usr/lib/wine/wine64
# (Debian's `wine` starts the 32-bit loader first, which may need an
# emulator).  Local time is TZ=KST-9: the
# C runtime (msvcrt) reads a POSIX zone like this one, but not Asia/Seoul.
set -euo pipefail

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
wine="${LTC_WINE:-wine}"
if [ -n "${LTC_WINE:-}" ]; then export WINELOADER="$LTC_WINE"; fi

case "${1:-}" in
  --start)
    mkdir -p "$WINEPREFIX"
    # Detached from the caller's output: Wine's helper processes outlive
    # this script and would hold a pipe open.
    "$server" -p </dev/null >/dev/null 2>&1
    # Creating the prefix is the slow part; an existing one is kept.
    if [ -f "$WINEPREFIX/system.reg" ]; then exit 0; fi
    "$wine" wineboot.exe -u </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 || {
      echo "run_wine.sh: wineboot failed; see $WINEPREFIX/wineboot.log" >&2
      exit 1
    }
    ;;
  --stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    # Output through a file: a pipe could be held open by Wine's helpers.
    out=$(mktemp)
    trap 'rm -f "$out"' EXIT
    rc=0
    "$wine" "$@" </dev/null >"$out" 2>&1 || rc=$?
    tr -d '\r' <"$out"
    exit "$rc"
    ;;
esac
