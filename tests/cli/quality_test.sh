#!/usr/bin/env bash
# The saved graphics quality through the real executable: kept across runs, and a stored level the
# game does not have is clamped with a log line instead of failing the run.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"

D="$WORK/kept"
"$GAME" --headless --frames 20 --scene FreeMap --data-dir "$D" --set-pref Quality=int:0 \
    >"$WORK/run1.log" 2>&1 || fail "run with Quality 0"
"$GAME" --headless --frames 20 --scene FreeMap --data-dir "$D" >"$WORK/run2.log" 2>&1 || fail "restart"
"$GAME" --dump-prefs --data-dir "$D" >"$WORK/dump1.txt" || fail "dump exit code"
expect_in "$WORK/dump1.txt" $'Quality\tint\t0' "Quality survives a restart"

B="$WORK/bad"
"$GAME" --headless --frames 20 --scene FreeMap --data-dir "$B" --set-pref Quality=int:9 >"$WORK/bad.log" 2>&1
code=$?
[ "$code" -eq 0 ] && pass "a stored level 9 does not fail the run" || fail "stored level 9: exit code $code"
expect_in "$WORK/bad.log" "Saved quality 9 is not a level of this game (0..2); using 2" \
    "level 9 clamped and logged"
"$GAME" --dump-prefs --data-dir "$B" >"$WORK/dump2.txt"
expect_in "$WORK/dump2.txt" $'Quality\tint\t9' "the stored value is left as it was"

finish quality
