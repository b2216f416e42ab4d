#!/usr/bin/env bash
# Installs what is missing, builds the program alone into build-package/ and
# makes its Debian package there: kestravo-albums_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DALBUM_BUILD_TESTS=OFF \
    -DALBUM_BUILD_BENCH=OFF
cmake --build build-package --parallel "$(nproc)"
(cd build-package && cpack)
ls build-package/kestravo-albums_*_*.deb
