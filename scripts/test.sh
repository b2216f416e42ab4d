#!/usr/bin/env bash
# Installs what the tests need, when it is missing (the packaging tools and
# the Windows branches' MinGW-w64 and Wine among it), builds the program, its
# tests and benchmarks, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
# build/ is shared with scripts/run.sh, which builds the program alone.
scripts/build.sh build -DALBUM_BUILD_TESTS=ON -DALBUM_BUILD_BENCH=ON
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600
