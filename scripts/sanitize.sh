#!/usr/bin/env bash
# Builds the whole tree with a sanitizer and runs every test under it.
#   scripts/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread    ThreadSanitizer
# Further arguments go to ctest (for example -R Driver).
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
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_TESTS=ON \
      -DKESTRANE_SANITIZE="$kind"
cmake --build "$dir" -j "$jobs"
supp=$PWD/tests/sanitizers
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
