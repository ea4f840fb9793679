#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --fuzz
bash scripts/build.sh -DKESTRANE_TESTS=ON "$@"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
# No repeats: a test that fails once is a fault to mend, not to retry.
status=0
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=$?
if (( status != 0 )); then
  # A log that keeps only its end (a CI page) still shows why each test
  # failed: the end of each failed test's output again, after the summary.
  bash scripts/failed-tests-tail.sh build 40
  exit "$status"
fi
# The fuzz targets build and run a few inputs each (clang, a build of its own).
bash scripts/fuzz-check.sh
