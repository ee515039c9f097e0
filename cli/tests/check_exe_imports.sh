#!/usr/bin/env bash
# ltcgroup.exe stands alone: it imports system DLLs only (no C++ runtime,
# winpthreads or ltcgrouper.dll beside it).
# Usage: check_exe_imports.sh OBJDUMP ltcgroup.exe
set -euo pipefail
imports=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
echo "$imports"
[ -n "$imports" ] || { echo "no import table found" >&2; exit 1; }
bad=$(echo "$imports" | grep -viE '^(kernel32|msvcrt|user32|advapi32|ntdll|ws2_32|shell32|ole32|bcrypt)\.dll$' || true)
if [ -n "$bad" ]; then
  echo "ltcgroup.exe imports DLLs that are not part of Windows: $bad" >&2
  exit 1
fi
