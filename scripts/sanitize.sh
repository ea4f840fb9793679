#!/usr/bin/env bash
# Builds the whole tree with a sanitizer and runs every test under it.
#   scripts/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread    ThreadSanitizer
# Further arguments go to ctest (for example -R Driver).
# JOBS=N limits the build and the test run to N jobs (default: every core).
# TARGETS="test_a test_b" builds only those targets (and what they need), not
# the whole tree: pass ctest a pattern that picks their tests.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-address}
shift || true
case "$kind" in
  address|thread) ;;
  *) echo "usage: scripts/sanitize.sh address|thread [ctest arguments]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
dir=build-$kind
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
# ccache, where it is installed, turns a rebuild of unchanged sources into cache hits.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so that another clone of the same sources hits too.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_TESTS=ON \
      -DKESTRANE_SANITIZE="$kind" "${launcher[@]}"
targets=()
for target in ${TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
supp=$PWD/tests/sanitizers
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1
# A few tests start a window manager from the test process: its child only execs.
export TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
