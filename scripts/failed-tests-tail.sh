#!/usr/bin/env bash
# Prints the last lines of the output of each test the last ctest run in a
# build folder failed, and their names once more at the very end.
#   scripts/failed-tests-tail.sh BUILD [LINES]
set -uo pipefail
build=${1:-build}
lines=${2:-40}
dir=$build/Testing/Temporary
[[ -s $dir/LastTestsFailed.log && -f $dir/LastTest.log ]] || exit 0
names=$(cut -d: -f2- "$dir/LastTestsFailed.log")
echo
echo "=== the end of each failed test's output"
while IFS= read -r name; do
  [[ -n $name ]] || continue
  echo "--- $name"
  # The test's block runs from its "Testing: NAME" line to its output's end.
  awk -v name="$name" '
    $0 ~ /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); inside = ($0 == name); next }
    inside && /^<end of output>/ { inside = 0 }
    inside' "$dir/LastTest.log" |
    grep -v -E '^_XSERVTrans|^Running main\(\)' | tail -n "$lines"
done <<< "$names"
echo "=== failed:"
echo "$names"
