#!/usr/bin/env bash
# Runs the random user scenarios with new seeds, several at once, for the
# given minutes (default 10), and appends every failure (seed, broken rule,
# shortest actions) to explore-failures.txt. Needs a build with tests. The
# main program's scenarios and the cell-setup program's take turns.
# EXPLORE_FILTER picks the main program's scenarios (by default the whole
# alphabet: the run's events at any moment, SIGTERM, scripts, edits).
set -uo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
jobs=${EXPLORE_JOBS:-$(( $(nproc 2>/dev/null || echo 2) / 2 ))}
(( jobs < 1 )) && jobs=1
out=${EXPLORE_OUT:-explore-failures.txt}
binary=${EXPLORE_BINARY:-build/bin/test_scenarios}
cells=${EXPLORE_CELL_BINARY:-build/bin/test_cell_scenarios}
filter=${EXPLORE_FILTER:-RandomScenario.EveryRuleHoldsAtEveryRunEvent}
[[ -x $binary ]] || { echo "no $binary: build with -DKESTRANE_TESTS=ON" >&2; exit 2; }
[[ -x $cells ]] || cells=
export QT_QPA_PLATFORM=offscreen
end=$(( $(date +%s) + minutes * 60 ))
seed=${EXPLORE_FIRST_SEED:-$(( $(date +%s) % 1000000 * 100 + 100000000 ))}
logs=$(mktemp -d)
runs=0
while (( $(date +%s) < end )); do
  for (( j = 0; j < jobs; ++j )); do
    if [[ -n $cells ]] && (( seed % 2 )); then
      KESTRANE_TEST_SEED=$seed KESTRANE_TEST_CASES=1 timeout 900 "$cells" \
        --gtest_filter='CellScenario.EveryRule*' > "$logs/$seed.log" 2>&1 &
    else
      KESTRANE_TEST_SEED=$seed KESTRANE_TEST_CASES=1 timeout 900 "$binary" \
        --gtest_filter="$filter" > "$logs/$seed.log" 2>&1 &
    fi
    seed=$(( seed + 1 ))
  done
  wait
  for log in "$logs"/*.log; do
    runs=$(( runs + 1 ))
    if ! grep -q '^\[  PASSED  \] 1 test' "$log"; then
      { echo "=== $(basename "$log" .log)"; grep -v '^\[' "$log"; } >> "$out"
    fi
    rm -f "$log"
  done
done
rmdir "$logs"
echo "$runs seeds run; failures (if any) in $out"
