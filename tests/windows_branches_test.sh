#!/bin/sh
# Compiles each Qt-free adapter given for 64-bit Windows with MinGW-w64, so
# that its Windows branch is checked for syntax and types against the
# Windows headers. Exit code 77 (skipped) where the cross-compiler is missing.
set -eu
compiler=x86_64-w64-mingw32-g++
if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "skipped: $compiler is not installed (Debian: g++-mingw-w64-x86-64)"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for source in "$@"; do
    "$compiler" -std=c++17 -Wall -Wextra -Wshadow -Werror \
        -c "$source" -o "$out/$(basename "$source").o"
    echo "compiled for Windows: $(basename "$source")"
done
