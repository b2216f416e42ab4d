#!/usr/bin/env bash
# Builds the program, its tests and benchmarks into build/; or, given a
# folder and CMake settings, into that folder with those settings.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
shift || true
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$folder" --parallel "$(nproc)"
