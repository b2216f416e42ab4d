#!/usr/bin/env bash
# Builds the program, its tests and benchmarks into build/; or, given a
# folder and CMake settings, into that folder with those settings. Tests and
# benchmarks are named on: a folder keeps its settings in CMake's cache, and
# scripts/run.sh turns them off in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
shift || true
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DALBUM_BUILD_TESTS=ON -DALBUM_BUILD_BENCH=ON "$@"
cmake --build "$folder" --parallel "$(nproc)"
