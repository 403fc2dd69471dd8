#!/usr/bin/env bash
# Escape through the real executable, driven by replayed key events: twice quickly leaves an event,
# twice slowly does not, once resumes from the pause menu (opened by Tab or a click), once leaves the shop.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"

# run NAME SCENE KEYS...: KEYS are "FRAME KEY" presses, each released on the next frame.
run() {
    local name="$1" scene="$2"
    shift 2
    : >"$WORK/$name.replay"
    for press in "$@"; do
        set -- $press
        printf '%s %s down\n%s %s up\n' "$1" "$2" "$(($1 + 1))" "$2" >>"$WORK/$name.replay"
    done
    "$GAME" --headless --frames 200 --scene "$scene" --replay "$WORK/$name.replay" --data-dir "$WORK/$name" \
        --set-pref FirstCome=int:1 --set-pref Guide=int:9 --set-pref PauseGuide=int:1 \
        --log "$WORK/$name.log" >/dev/null 2>&1 || fail "$name: exit code $?"
}
loads_city() {  # name what
    if grep -qF "Scene loaded: FreeMap (8)" "$WORK/$1.log"; then pass "$2"; else fail "$2"; cat "$WORK/$1.log"; fi
}
stays() {  # name what
    if grep -qF "Scene loaded: FreeMap (8)" "$WORK/$1.log"; then fail "$2"; cat "$WORK/$1.log"; else pass "$2"; fi
}

run quick Racing_0 "100 Escape" "110 Escape"
loads_city quick "Escape twice within half a second leaves the race"
run slow Racing_0 "100 Escape" "140 Escape"
stays slow "Escape twice 0.67 s apart stays in the race"
run pause FreeMap "100 Tab" "110 Escape" "120 Escape"
if grep -qF "Is on pause? False" "$WORK/pause.log" && grep -qF "Is on pause? True" "$WORK/pause.log"; then
    pass "Tab pauses, Escape resumes"
else
    fail "Tab pauses, Escape resumes"; cat "$WORK/pause.log"
fi
[ "$(grep -cF "Is on pause?" "$WORK/pause.log")" -eq 2 ] && pass "the second Escape closes nothing more" \
    || fail "the second Escape toggled the pause again"
# A mouse click as a recording carries it: the pause button pauses, Escape resumes.
mkdir -p "$WORK/click"
printf '100 click PauseButton\n120 Escape down\n121 Escape up\n' >"$WORK/click.replay"
"$GAME" --headless --frames 200 --scene FreeMap --replay "$WORK/click.replay" --data-dir "$WORK/click" \
    --set-pref FirstCome=int:1 --set-pref Guide=int:9 --set-pref PauseGuide=int:1 --log "$WORK/click.log" \
    >/dev/null 2>&1 || fail "click: exit code $?"
[ "$(grep -cF "Is on pause?" "$WORK/click.log")" -eq 2 ] && pass "a click on the pause button pauses, Escape resumes" \
    || { fail "a click on the pause button pauses, Escape resumes"; cat "$WORK/click.log"; }
run shop 6_Shop "100 Escape"
loads_city shop "Escape leaves the car shop"

finish keys
