#!/usr/bin/env bash
# Runs a command with every 32-bit (i386) Linux program it starts run by
# qemu's user-mode emulator, as on machines whose kernel cannot run them
# itself: for measuring the 32-bit Windows tests' cost there on a machine
# that runs 32-bit programs natively.
#
#   scripts/under_i386_emulator.sh scripts/test.sh windows32
#
# The emulator is registered in a private user and mount namespace of its own
# (binfmt_misc there: Linux 6.7 or later), so nothing outside the command is
# touched.  Needs qemu-user-static (Debian).
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
qemu=/usr/bin/qemu-i386-static
if [ ! -x $qemu ]; then
  echo "$0: $qemu is missing (Debian package qemu-user-static)" >&2
  exit 1
fi
# i386 ELF executables and shared objects (the header as in
# scripts/ensure_packages.sh); F: the emulator is opened now.
exec unshare --user --map-root-user --mount --propagation private sh -c '
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
    { echo "under_i386_emulator.sh: no binfmt_misc of its own here (Linux 6.7 or later)" >&2; exit 1; }
  printf "%s" ":ltc-qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$0:F" \
    >/proc/sys/fs/binfmt_misc/register
  exec "$@"' $qemu "$@"
