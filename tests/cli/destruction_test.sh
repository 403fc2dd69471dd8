#!/usr/bin/env bash
# A whole timed destruction event, headless: the autopilot drives Destructive_0 (build index 19) through
# its props and barrels for 90 s of game clock; the combo is paid into Money and the event total becomes
# the scene's record. Then the same over damaged stored values, and an earlier, higher record that stays.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"

D="$WORK/run"
"$GAME" --headless --scene Destructive_0 --autopilot --seconds 90 --data-dir "$D" --set-pref Money=int:1000 \
    >"$WORK/run.log" 2>&1 || fail "exit code"
"$GAME" --dump-prefs --data-dir "$D" >"$WORK/dump.txt" || fail "dump exit code"
props=$(grep -c "Prop broken: .* by the player" "$WORK/run.log")
blasts=$(grep -c "Explosion: " "$WORK/run.log")
best=$(value "$WORK/dump.txt" ChaosScoreHS19)
money=$(value "$WORK/dump.txt" Money)
future=$(value "$WORK/dump.txt" FutureMoney)
echo "props $props, explosions $blasts, record $best, money $money, event total $future"
[ "$props" -ge 5 ] && pass "at least five props broken" || fail "only $props props broken"
[ "$blasts" -ge 1 ] && pass "an explosion went off" || fail "no explosion"
[ -n "$best" ] && [ "$best" -gt 0 ] && [ "$best" = "$future" ] && pass "ChaosScoreHS19 holds the event total" ||
    fail "ChaosScoreHS19 '$best' against the event total '$future'"
[ -n "$money" ] && [ "$money" -eq $((1000 + ${future:-0})) ] && pass "the combo was paid into Money" ||
    fail "Money '$money' for an event total '$future'"
grep -qF "Timed event over: +$future" "$WORK/run.log" && pass "the clock ended the event with its reward" ||
    fail "no end of the event"
grep -qF "STOPPED MCHANICCC" "$WORK/run.log" && pass "the timer settled the combo" || fail "combo not settled"

# Damaged stored values: a negative record is replaced; the balance saturates at the limit.
B="$WORK/bad"
"$GAME" --headless --scene Destructive_0 --autopilot --seconds 90 --data-dir "$B" \
    --set-pref ChaosScoreHS19=int:-2147483648 --set-pref Money=int:2147483600 >"$WORK/bad.log" 2>&1 ||
    fail "bad records: exit code"
"$GAME" --dump-prefs --data-dir "$B" >"$WORK/bad.txt" || fail "bad records: dump"
bbest=$(value "$WORK/bad.txt" ChaosScoreHS19)
[ -n "$bbest" ] && [ "$bbest" -gt 0 ] && pass "a negative record is replaced" || fail "ChaosScoreHS19 '$bbest'"
[ "$(value "$WORK/bad.txt" Money)" = "2147483647" ] && pass "money saturates" ||
    fail "Money '$(value "$WORK/bad.txt" Money)'"
grep -qF "is negative; read as no record" "$WORK/bad.log" && pass "the damaged record is logged" || fail "no log line"

# An unbeatable record stays; the event still pays.
H="$WORK/high"
"$GAME" --headless --scene Destructive_0 --autopilot --seconds 90 --data-dir "$H" \
    --set-pref ChaosScoreHS19=int:2147483647 >"$WORK/high.log" 2>&1 || fail "high record: exit code"
"$GAME" --dump-prefs --data-dir "$H" >"$WORK/high.txt" || fail "high record: dump"
[ "$(value "$WORK/high.txt" ChaosScoreHS19)" = "2147483647" ] && pass "a higher record stays" || fail "record changed"
hm=$(value "$WORK/high.txt" Money)
[ -n "$hm" ] && [ "$hm" -gt 0 ] && pass "the event still pays" || fail "Money '$hm'"

finish destruction
