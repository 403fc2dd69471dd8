#!/usr/bin/env bash
# A whole timed drift event, headless: the autopilot drifts Drift_0 (build index 18) for 90 s of game
# clock, the drifts pay their points into Money, the records land under the scene's build index and the
# event ends with the reward panel. Then the same with damaged stored records.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"

D="$WORK/drift"
"$GAME" --headless --scene Drift_0 --autopilot --seconds 90 --data-dir "$D" >"$WORK/run.log" 2>&1 || fail "exit code"
"$GAME" --dump-prefs --data-dir "$D" >"$WORK/dump.txt" || fail "dump exit code"
drifts=$(grep -c "StartDrift" "$WORK/run.log")
score=$(value "$WORK/dump.txt" DscoreHS18)
time=$(value "$WORK/dump.txt" DtimeHS18)
money=$(value "$WORK/dump.txt" Money)
future=$(value "$WORK/dump.txt" FutureMoney)
echo "drifts $drifts, best $score, longest $time s, money $money, event total $future"
[ "$drifts" -ge 3 ] && pass "several drifts" || fail "only $drifts drifts"
[ -n "$score" ] && [ "$score" -gt 0 ] && pass "DscoreHS18 saved" || fail "DscoreHS18 '$score'"
awk -v t="${time:-0}" 'BEGIN { exit !(t > 1.0 && t < 90) }' && pass "DtimeHS18 saved" || fail "DtimeHS18 '$time'"
[ -n "$money" ] && [ "$money" -gt 0 ] && [ "$money" = "$future" ] && pass "the drifts paid their points into Money" ||
    fail "Money '$money' against the event total '$future'"
[ -n "$score" ] && [ "$score" -le "${future:-0}" ] && pass "best single drift within the total" || fail "best above total"
grep -qF "Timed event over: +$future" "$WORK/run.log" && pass "the clock ended the event with its reward" ||
    fail "no end of the event"
grep -qF "Called ShowInterstitial" "$WORK/run.log" && pass "the finish panel opened" || fail "no finish panel"

# Extreme records: a negative time and the largest score are survived; the negative time is beaten.
# (A NaN cannot be stored from the command line, which refuses it; the drift tests feed one in-process.)
B="$WORK/bad"
"$GAME" --headless --scene Drift_0 --autopilot --seconds 90 --data-dir "$B" --set-pref DtimeHS18=float:-5 \
    --set-pref DscoreHS18=int:2147483647 --set-pref Money=int:2147483000 >"$WORK/bad.log" 2>&1 || fail "bad records: exit code"
"$GAME" --dump-prefs --data-dir "$B" >"$WORK/bad.txt" || fail "bad records: dump"
btime=$(value "$WORK/bad.txt" DtimeHS18)
awk -v t="${btime:-nan}" 'BEGIN { exit !(t > 1.0 && t < 90) }' && pass "a negative time record is replaced" || fail "DtimeHS18 '$btime'"
[ "$(value "$WORK/bad.txt" DscoreHS18)" = "2147483647" ] && pass "an unbeatable score stays" || fail "score record changed"
[ "$(value "$WORK/bad.txt" Money)" = "2147483647" ] && pass "money saturates" || fail "Money '$(value "$WORK/bad.txt" Money)'"

finish drift
