#!/usr/bin/env bash
# Races through the real executable: a headless race on the test driver keeps its time as the scene's
# best, a slower finish leaves a better best alone, a faster one replaces it, and the menu's free race,
# reached by a replayed click, pays its prize.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
pref() {  # data-dir key -> value
    "$GAME" --dump-prefs --data-dir "$1" | awk -F'\t' -v k="$2" '$1 == k { print $3 }'
}
# The race time in whole seconds from the result line.
race_time() { sed -n 's/^Race result: .*, time \([0-9]*\) s, .*/\1/p' "$1" | tail -1; }
race() {  # data-dir log [options...]
    local dir="$1" log="$2"
    shift 2
    timeout 120 "$GAME" --headless --scene Racing_0 --autopilot --seconds 300 --data-dir "$dir" "$@" \
        >"$log" 2>&1 || fail "race run exited $? ($log)"
}
KEY="Record/ 10"  # "Racing_0" has build index 10

D="$WORK/first"
race "$D" "$WORK/first.log"
t=$(race_time "$WORK/first.log")
if [ -n "$t" ] && [ "$t" -gt 10 ]; then pass "the race finished in $t s"; else fail "no race time in the log"; tail -5 "$WORK/first.log"; fi
[ "$(pref "$D" "$KEY")" = "$t" ] && pass "'$KEY' holds the race time" || fail "'$KEY' is '$(pref "$D" "$KEY")', the race took '$t'"
grep -qF "(new record)" "$WORK/first.log" && pass "the first finish is a new record" || fail "no new record"
money=$(pref "$D" Money)
[ -n "$money" ] && [ "$money" -gt 0 ] && pass "a race started directly pays ($money)" || fail "Money is '$money'"

# A best time that no finish can beat stays; the finish is slower and says so.
race "$D" "$WORK/slower.log" --set-pref "$KEY=int:5"
[ "$(pref "$D" "$KEY")" = "5" ] && pass "a slower finish keeps the best time" || fail "'$KEY' is '$(pref "$D" "$KEY")' after a slower finish"
grep -qF "best 5 s," "$WORK/slower.log" && pass "the panel shows the kept best" || fail "no 'best 5 s' in the result"
grep -qF "(new record)" "$WORK/slower.log" && fail "a slower finish called a record" || pass "a slower finish is no record"

# A weak best time falls to the next finish.
race "$D" "$WORK/faster.log" --set-pref "$KEY=int:5000"
t=$(race_time "$WORK/faster.log")
[ -n "$t" ] && [ "$(pref "$D" "$KEY")" = "$t" ] && pass "a faster finish replaces the best ($t s)" || fail "'$KEY' is '$(pref "$D" "$KEY")' after a $t s finish"

# The menu's free race by a click, with a stale prize and settings from an earlier race.
F="$WORK/free"
printf '30 click FreeRace\n' >"$WORK/free.txt"
timeout 120 "$GAME" --headless --scene FirstRun --autopilot --replay "$WORK/free.txt" --seconds 300 --data-dir "$F" \
    --set-pref FutureMoney=int:0 --set-pref Enemies=int:11 >"$WORK/free.log" 2>&1 || fail "free race run exited $?"
grep -qF "Scene loaded: 3_Free-Race" "$WORK/free.log" && pass "the click starts the free race" || fail "no free race"
grep -qF "Race prize: 450\$" "$WORK/free.log" && pass "the free race is priced by the race formula" || fail "no prize line"
money=$(pref "$F" Money)
[ -n "$money" ] && [ "$money" -gt 0 ] && pass "the free race paid $money" || fail "the free race paid '$money'"
[ -n "$(pref "$F" "Record/ 3")" ] && pass "the free race keeps its own best time" || fail "no 'Record/ 3'"

finish race_record
