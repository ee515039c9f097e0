#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a private prefix of the
# build tree (the Windows build's CMAKE_CROSSCOMPILING_EMULATOR).
#
#   run_wine.sh [--win64] PROGRAM.exe ARGS...   run one program
#   run_wine.sh [--win64] --start               create the prefix, start a wineserver
#   run_wine.sh [--win64] --stop                stop that wineserver
#
# Without --win64 programs start through the wine command (the 32-bit
# loader), in the prefix Wine makes by default; with it (the 64-bit build,
# cmake/mingw-x86_64.cmake) through the 64-bit loader, in a 64-bit prefix
# (WINEARCH=win64).  Each build tree has its own prefix.
#
# The prefix is $LTC_WINEPREFIX, else wine-prefix/ in the current directory
# (CTest runs tests in the build directory).  Local time is TZ=KST-9: the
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

if [ $win64 -eq 1 ]; then
  export WINEARCH=win64
  # The 64-bit loader itself: the wine command starts the 32-bit loader
  # first, which needs the emulator where 32-bit Linux programs do.
  loader=/usr/lib/wine/wine64
  [ -x "$loader" ] || loader=$(command -v wine64 || echo wine)
else
  loader=wine
  # Where 32-bit programs run under qemu's user-mode emulator, Wine must find
  # the address of its shared user data (0x7ffe0000) free; with qemu's own
  # choice of guest address space it at times does not ("failed to map the
  # shared user data"), with a 4 GB space reserved up front it does.  A
  # kernel that runs 32-bit programs itself ignores this.
  export QEMU_RESERVED_VA="${QEMU_RESERVED_VA:-0xffff0000}"
fi

# Creates the 64-bit prefix.  Wine would also install its 32-bit (WoW64)
# half into it, running the 32-bit loader, which takes minutes where that
# loader runs under an emulator; the 64-bit tests need none of it.  So, where
# a private mount namespace can be had, the prefix is made with the 32-bit
# loader hidden: it holds only the 64-bit half (C:\windows\syswow64 stays
# absent).  Elsewhere it is made the usual way.
boot_win64() {
  local loader32
  loader32="$(dirname "$(readlink -f "$loader")")/wine"
  if [ -e "$loader32" ] && unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private \
      sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' sh "$loader32" "$loader" wineboot.exe -u
  else
    "$loader" wineboot.exe -u
  fi
}

case "${1:-}" in
  --start)
    mkdir -p "$WINEPREFIX"
    # Detached from the caller's output: Wine's helper processes outlive
    # this script and would hold a pipe open.
    "$server" -p </dev/null >/dev/null 2>&1
    # Creating the prefix is the slow part; an existing one is kept.
    if [ -f "$WINEPREFIX/system.reg" ]; then exit 0; fi
    rc=0
    if [ $win64 -eq 1 ]; then
      boot_win64 </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 || rc=$?
    else
      "$loader" wineboot.exe -u </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 || rc=$?
    fi
    if [ $rc -ne 0 ]; then
      echo "run_wine.sh: wineboot failed; see $WINEPREFIX/wineboot.log" >&2
      exit 1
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
