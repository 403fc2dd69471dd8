#!/usr/bin/env bash
# A whole timed drift event, headless: the autopilot drifts Drift_0 (build index 18) for 90 s of game
# clock, the drifts pay their points into Money, the records land under the scene's build index and the
# event ends with the reward panel. Then the same with damaged stored records.
set -uo pipefail
GAME="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
value() {  # dump key -> value
    awk -F'\t' -v k="$2" '$1 == k { print $3 }' "$1"
}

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

# Damaged records: a negative time and a huge score are survived; the negative time no longer blocks the
# time record. (The command line refuses a NaN; the unit tests feed one to the store directly.)
B="$WORK/bad"
"$GAME" --headless --scene Drift_0 --autopilot --seconds 90 --data-dir "$B" --set-pref DtimeHS18=float:-1e30 \
    --set-pref DscoreHS18=int:2147483647 --set-pref Money=int:2147483000 >"$WORK/bad.log" 2>&1 || fail "bad records: exit code"
"$GAME" --dump-prefs --data-dir "$B" >"$WORK/bad.txt" || fail "bad records: dump"
btime=$(value "$WORK/bad.txt" DtimeHS18)
awk -v t="${btime:-nan}" 'BEGIN { exit !(t > 1.0 && t < 90) }' && pass "a damaged time record is replaced" || fail "DtimeHS18 '$btime'"
[ "$(value "$WORK/bad.txt" DscoreHS18)" = "2147483647" ] && pass "an unbeatable score stays" || fail "score record changed"
[ "$(value "$WORK/bad.txt" Money)" = "2147483647" ] && pass "money saturates" || fail "Money '$(value "$WORK/bad.txt" Money)'"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
