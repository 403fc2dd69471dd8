#!/usr/bin/env bash
# The day and night cycle in the real executable, headless in the city, with stored values of every
# kind: the start phase follows "DayNight" (only 1 is day), a bad phase length is logged and made safe
# (no switch every frame or every second), and odd "IsPolice" values are a robber game.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
expect_line() {  # file line what
    if grep -qxF -- "$2" "$1"; then pass "$3"; else fail "$3 (no line '$2' in $1)"; tail -20 "$1"; fi
}

run() {  # name seconds prefs...
    local name="$1" seconds="$2"
    shift 2
    local args=()
    for p in "$@"; do args+=(--set-pref "$p"); done
    "$GAME" --headless --scene FreeMap --seconds "$seconds" --data-dir "$WORK/$name" \
        --set-pref FirstCome=int:1 --set-pref FirstSeen=int:1 --set-pref PostProcessing=int:1 "${args[@]}" >"$WORK/$name.log" 2>&1
    local code=$?
    if [ "$code" -eq 0 ]; then pass "$name: clean exit"; else fail "$name: exit code $code"; tail -5 "$WORK/$name.log"; fi
}
# Phase switches after the start: every switch applies the post-processing volumes once.
switches() { echo $(( $(grep -c "Volume: " "$WORK/$1.log") - 2 )); }

run day 3 DayNight=int:1
expect_line "$WORK/day.log" "Day" "a stored 1 starts the day"
run huge 3 DayNight=int:2147483647 IsPolice=int:-5
expect_line "$WORK/huge.log" "Night" "any other stored phase starts the night"
expect_line "$WORK/huge.log" "NOT POLICE!" "an IsPolice of -5 is a robber game"

run short 25 DayNightTimer=float:-3
expect_in "$WORK/short.log" "is too short; 10 s instead" "a negative phase length is logged and made 10 s"
n=$(switches short)
if [ "$n" -eq 2 ]; then pass "25 s of 10 s phases switch twice ($n)"; else fail "25 s of 10 s phases switched $n times"; fi

run long 5 DayNightTimer=float:1e30
expect_in "$WORK/long.log" "is too long; 3600 s instead" "a huge phase length is logged and capped"
n=$(switches long)
if [ "$n" -eq 0 ]; then pass "no switch within the hour"; else fail "a 3600 s phase switched $n times in 5 s"; fi

finish daynight
