#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --fuzz
bash scripts/build.sh -DKESTRANE_TESTS=ON "$@"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
# No repeats: a test that fails once is a fault to mend, not to retry.
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
# The fuzz targets build and run a few inputs each (clang, a build of its own).
bash scripts/fuzz-check.sh
