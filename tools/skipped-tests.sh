#!/usr/bin/env bash
# Lists the tests a ctest run skipped, one a line with the reason each gave:
#   bash tools/skipped-tests.sh BUILD/Testing/Temporary/LastTest.log
# GoogleTest prints the reason on the line after "<file>:<line>: Skipped"
# and ends a skipped case with "[  SKIPPED ] <name>". Prints nothing when
# no test was skipped.
set -euo pipefail
awk '
  /^[0-9]+\/[0-9]+ Test: / { test = $3; reason = ""; skipped = 0 }
  /: Skipped$/ { if ((getline line) > 0) reason = line; skipped = 1 }
  /^\[  SKIPPED \] / { skipped = 1 }
  /^<end of output>/ {
    if (skipped) print test ": " (reason == "" ? "(no reason given)" : reason)
    skipped = 0
  }
' "$1"
