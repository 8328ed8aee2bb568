#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DPROJECT2_BUILD_TESTS=OFF >/dev/null
cmake --build build --target Project2 -j"$(nproc)"
exec build/src/Project2
