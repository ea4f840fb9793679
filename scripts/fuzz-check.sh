#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer) into build-fuzz/ and runs each
# on a few thousand inputs from its seeds: a check that they build and run,
# not a fuzzing campaign (see the README for a long run).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKESTRANE_FUZZ=ON -DKESTRANE_TESTS=OFF "${launcher[@]}"
cmake --build build-fuzz -j "$jobs" --target fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" --timeout 300
