#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs one of
# them: scripts/fuzz.sh NAME [libFuzzer options], e.g.
#   scripts/fuzz.sh cookies -max_total_time=600 -jobs=4
# New inputs go to build-fuzz/corpus/NAME; the seeds in fuzz/corpus/NAME stay.
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: scripts/fuzz.sh NAME [libFuzzer options]}"; shift
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DPROJECT2_BUILD_FUZZERS=ON -DPROJECT2_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target "${name}_fuzzer" -j"$(nproc)"
mkdir -p "build-fuzz/corpus/$name"
# Memory limits make a blow-up a finding; the readers may take up to 1 GiB.
exec "build-fuzz/fuzz/${name}_fuzzer" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
  "build-fuzz/corpus/$name" "fuzz/corpus/$name" "$@"
