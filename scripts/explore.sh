#!/usr/bin/env bash
# Runs the random user scenarios with new seeds, several at once, for the
# given minutes (default 10), and appends every failure (seed, broken rule,
# shortest actions) to explore-failures.txt. Needs a build with tests. Four
# kinds take turns, seed by seed: the main program's scenarios, the
# cell-setup program's, the station's (the cell manager on loopback; one at a
# time, as the station's port is fixed) and both programs beside each other
# on one project's cell. EXPLORE_FILTER picks the main program's scenarios
# (by default the whole alphabet: the run's events at any moment, SIGTERM,
# scripts, edits); EXPLORE_KINDS names the kinds to run (by default
# "main cell station beside").
set -uo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
jobs=${EXPLORE_JOBS:-$(( $(nproc 2>/dev/null || echo 2) / 2 ))}
(( jobs < 1 )) && jobs=1
out=${EXPLORE_OUT:-explore-failures.txt}
bin=${EXPLORE_BIN:-build/bin}
filter=${EXPLORE_FILTER:-RandomScenario.EveryRuleHoldsAtEveryRunEvent}
declare -A binary=([main]=$bin/test_scenarios [cell]=$bin/test_cell_scenarios
                   [station]=$bin/test_station_scenarios [beside]=$bin/test_cell_beside_scenarios)
declare -A tests=([main]=$filter [cell]='CellScenario.EveryRule*'
                  [station]='StationScenario.EveryTask*'
                  [beside]='CellBesideScenario.EveryFile*')
kinds=()
for kind in ${EXPLORE_KINDS:-main cell station beside}; do
  [[ -n ${binary[$kind]:-} ]] || { echo "no such kind: $kind" >&2; exit 2; }
  [[ -x ${binary[$kind]} ]] && kinds+=("$kind")
done
(( ${#kinds[@]} )) || { echo "no scenario program in $bin: build with -DKESTRANE_TESTS=ON" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen
limit=${EXPLORE_LIMIT:-900} # [s] a seed that runs longer hangs
end=$(( $(date +%s) + minutes * 60 ))
seed=${EXPLORE_FIRST_SEED:-$(( $(date +%s) % 1000000 * 100 + 100000000 ))}
logs=$(mktemp -d)
runs=0
while (( $(date +%s) < end )); do
  station=0
  for (( j = 0; j < jobs; ++j )); do
    kind=${kinds[seed % ${#kinds[@]}]}
    # The station's port takes one run at a time: another kind goes instead.
    if [[ $kind == station ]]; then
      if (( station )) && (( ${#kinds[@]} > 1 )); then
        kind=${kinds[(seed + 1) % ${#kinds[@]}]}
      elif (( station )); then
        break
      else
        station=1
      fi
    fi
    # The limit signals the test alone (its own X server ends with it): a
    # signal to the whole group would end the X server first, and the test
    # would report a broken display instead of its hang.
    ( KESTRANE_TEST_SEED=$seed KESTRANE_TEST_CASES=1 timeout --foreground -k 30 "$limit" \
        "${binary[$kind]}" --gtest_filter="${tests[$kind]}" > "$logs/$kind-$seed.log" 2>&1
      echo $? > "$logs/$kind-$seed.rc" ) &
    seed=$(( seed + 1 ))
  done
  wait
  for log in "$logs"/*.log; do
    runs=$(( runs + 1 ))
    rc=$(cat "${log%.log}.rc" 2> /dev/null)
    if ! grep -q '^\[  PASSED  \] 1 test\|^\[  SKIPPED \] 1 test' "$log"; then
      { echo "=== $(basename "$log" .log)"
        [[ $rc == 124 || $rc == 137 ]] && echo "ran past its time limit of $limit s: it hangs"
        grep -v '^\[' "$log"; } >> "$out"
    fi
    rm -f "$log" "${log%.log}.rc"
  done
done
rmdir "$logs"
echo "$runs seeds run; failures (if any) in $out"
