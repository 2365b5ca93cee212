#!/usr/bin/env bash
# One line for a preset's last ctest run: how many tests were skipped, and
# why, grouped by reason. ctest's own closing line counts a skip as a pass
# ("100% tests passed"), so scripts/test.sh prints this after each preset.
#
#   scripts/skipped_tests.sh PRESET [LOG]
#
# LOG is ctest's LastTest.log (default build/PRESET/Testing/Temporary/
# LastTest.log). A GoogleTest skip gives its reason on the line after
# "...: Skipped"; a program that ran no case ("[  PASSED  ] 0 tests") had
# nothing to run.
set -euo pipefail
preset=$1
log=${2:-"$(dirname "$0")/../build/$preset/Testing/Temporary/LastTest.log"}
if [ ! -f "$log" ]; then
  echo "$preset: no ctest log at $log"
  exit 0
fi
awk -v preset="$preset" '
  # A test block opens with "N/M Testing: NAME".
  / Testing: / { reason = ""; want = 0; empty = 0; next }
  want { reason = $0; sub(/^[ \t]+/, "", reason); want = 0 }
  /: Skipped$/ { want = 1 }
  /^\[  PASSED  \] 0 tests/ { empty = 1 }
  /^Skip regular expression found in output/ || /^Test Skipped/ {
    if (reason == "") reason = empty ? "no case to run" : "no reason given"
    if (!(reason in count)) order[++reasons] = reason
    count[reason]++
    total++
  }
  END {
    line = preset ": " total + 0 " skipped"
    for (i = 1; i <= reasons; i++) line = line (i == 1 ? ": " : "; ") count[order[i]] " " order[i]
    print line
  }
' "$log"
