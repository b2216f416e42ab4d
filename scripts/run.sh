#!/usr/bin/env bash
# Installs what building and running the program needs, when it is missing,
# builds the program alone (no tests, no benchmarks), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
# build/ is shared with scripts/test.sh: each names both settings, so that
# neither keeps what the other left in CMake's cache.
scripts/build.sh build -DALBUM_BUILD_TESTS=OFF -DALBUM_BUILD_BENCH=OFF
# The browser engine's sandbox cannot run as root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec build/kestravo-albums
