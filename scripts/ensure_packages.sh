#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Usage: scripts/ensure_packages.sh [windows]
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for pkg in cmake ninja-build g++ python3 libgtest-dev libbenchmark-dev \
           libcli11-dev libfmt-dev nlohmann-json3-dev; do
  have_pkg "$pkg" || need+=("$pkg")
done

# The sanitizer builds and the fuzz target: clang with its runtime libraries
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer, ThreadSanitizer).
for pkg in clang libclang-rt-dev; do
  have_pkg "$pkg" || need+=("$pkg")
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
