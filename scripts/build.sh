#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info).
#   KESTRANE_TARGETS="kestrane tolvander" builds only those targets.
# Further arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
launcher=()
# ccache, where it is installed, turns a rebuild of unchanged sources into cache hits.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so that another clone of the same sources hits too.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
targets=()
for target in ${KESTRANE_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build build -j "$jobs" "${targets[@]}"
