#!/usr/bin/env bash
# Builds the Python package from this source tree, installs it into a scratch
# virtual environment in the build tree (build/python/venv) and runs its
# tests against the programs of a native build.
# Usage: python/test_package.sh [BUILD_DIR]   (default build/release, which
#   must hold cli/ltcgroup and libltcgrouper.so)
# Needs only Debian packages (scripts/ensure_packages.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
venv=build/python/venv

[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
# The extension links that tree's static library and formatting module (no
# build of its own).
cmake --build "$build" --target ltcgrouper_static ltcgrouper_format >/dev/null
LTC_LIBRARY_TREE="$PWD/$build" "$venv/bin/pip" install --quiet --no-build-isolation --no-index ./python
PYTHONDONTWRITEBYTECODE=1 LTCGROUP="$PWD/$build/cli/ltcgroup" LTC_LIBRARY="$PWD/$build/libltcgrouper.so" \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider python/tests
