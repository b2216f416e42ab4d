#!/usr/bin/env bash
# Installs what is missing, builds the program alone into build-package/ and
# makes its Debian package there: kestravo-albums_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
scripts/build.sh build-package -DALBUM_BUILD_TESTS=OFF -DALBUM_BUILD_BENCH=OFF
(cd build-package && cpack)
ls build-package/kestravo-albums_*_*.deb
