#!/usr/bin/env bash
# The shop and tuning as a player uses them, by replayed clicks through the real executable: buy car 3
# and choose it, fit a spoiler and wheels, and drive the result in the city.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
pref() {  # data-dir key -> value
    "$GAME" --dump-prefs --data-dir "$1" | awk -F'\t' -v k="$2" '$1 == k { print $3 }'
}

D="$WORK/player"
cat >"$WORK/shop.txt" <<'REPLAY'
30 click Next
35 click Next
40 click Next
45 click Buy
50 click Choose
REPLAY
timeout 60 "$GAME" --headless --scene 4_FreeShop --replay "$WORK/shop.txt" --frames 80 --data-dir "$D" \
    --set-pref Money=int:100000 >"$WORK/shop.log" 2>&1 || fail "shop run exited $?"
[ "$(pref "$D" "BoughtCar/3")" = "1" ] && pass "car 3 is bought" || fail "BoughtCar/3 is '$(pref "$D" "BoughtCar/3")'"
[ "$(pref "$D" SelectedCar)" = "3" ] && pass "car 3 is chosen" || fail "SelectedCar is '$(pref "$D" SelectedCar)'"
money=$(pref "$D" Money)
[ -n "$money" ] && [ "$money" -lt 100000 ] && [ "$money" -gt 0 ] && pass "Money paid the price ($money left)" ||
    fail "Money is '$money'"
expect_in "$WORK/shop.log" "Scene loaded: FreeMap" "choosing in the free shop leads back to the city"
expect_in "$WORK/shop.log" "Spawned car 3 " "the city spawns the bought car"

# A price above the balance buys nothing.
P="$WORK/poor"
printf '30 click Next\n35 click Next\n40 click Next\n45 click Buy\n' >"$WORK/poor.txt"
timeout 60 "$GAME" --headless --scene 4_FreeShop --replay "$WORK/poor.txt" --frames 60 --data-dir "$P" \
    --set-pref Money=int:10 >"$WORK/poor.log" 2>&1 || fail "poor run exited $?"
[ -z "$(pref "$P" "BoughtCar/3")" ] && pass "too little money buys nothing" || fail "bought without the money"
[ "$(pref "$P" Money)" = "10" ] && pass "the balance is untouched" || fail "Money is '$(pref "$P" Money)'"

# Tuning the chosen car: the second spoiler and the third wheel design, kept under the car's name.
cat >"$WORK/tune.txt" <<'REPLAY'
20 click Spoiler
25 click PartNext
30 click Wheels
35 click PartNext
40 click PartNext
REPLAY
timeout 60 "$GAME" --headless --scene 7_Tuning --replay "$WORK/tune.txt" --frames 60 --data-dir "$D" \
    >"$WORK/tune.log" 2>&1 || fail "tuning run exited $?"
[ "$(pref "$D" "Spoiler / Muscle")" = "1" ] && pass "the spoiler is kept for the car" ||
    fail "Spoiler / Muscle is '$(pref "$D" "Spoiler / Muscle")'"
[ "$(pref "$D" "Wheels / Muscle")" = "2" ] && pass "the wheels are kept for the car" ||
    fail "Wheels / Muscle is '$(pref "$D" "Wheels / Muscle")'"
timeout 60 "$GAME" --headless --scene FreeMap --frames 30 --data-dir "$D" >"$WORK/city.log" 2>&1 ||
    fail "city run exited $?"
expect_in "$WORK/city.log" "Wheels + 2" "the car in the city loads the chosen wheels"

finish shop
