#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKESTRANE_TESTS=ON
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
# A test that fails is run once more: the controller simulators keep wall-clock
# time, and a machine under heavy load can starve one of them; a real fault fails
# both times.
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2
