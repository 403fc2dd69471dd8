#!/usr/bin/env bash
# End-to-end checks of the game executable, headless: the launch flow, the stores on disk, a kill in
# the middle of a run and a garbage store file.
set -uo pipefail
GAME="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect_in() {  # file needle what
    if grep -qF -- "$2" "$1"; then pass "$3"; else fail "$3 (no '$2' in $1)"; cat "$1"; fi
}

# 1. Fresh data directory: launch -> first-run scene, first-launch settings stored.
D="$WORK/fresh"
"$GAME" --headless --frames 30 --data-dir "$D" >"$WORK/run1.log" 2>&1 || fail "first run exit code"
expect_in "$WORK/run1.log" "Scene loaded: FirstRun (1)" "first launch goes to the first-run scene"
"$GAME" --dump-prefs --data-dir "$D" >"$WORK/dump1.txt" || fail "dump exit code"
expect_in "$WORK/dump1.txt" $'PostProcessing\tint\t1' "PostProcessing stored"
expect_in "$WORK/dump1.txt" $'ViewDistance\tfloat\t200' "ViewDistance stored"

# 2. With FirstCome written, the next run goes to the city; SelectedCar 3 spawns car 3.
"$GAME" --headless --frames 30 --data-dir "$D" --set-pref SelectedCar=int:3 >"$WORK/run2.log" 2>&1 || fail "second run"
expect_in "$WORK/run2.log" "Scene loaded: FreeMap (8)" "later launches go to FreeMap"
expect_in "$WORK/run2.log" "Spawned car 3 " "the selected car is spawned"
"$GAME" --dump-prefs --data-dir "$D" >"$WORK/dump2.txt"
expect_in "$WORK/dump2.txt" $'SelectedCar\tint\t3' "--set-pref stores typed values"

# 3. Killed with SIGKILL mid-run: the store stays readable.
K="$WORK/killed"
"$GAME" --headless --seconds 100000 --data-dir "$K" --set-pref Money=int:77 >"$WORK/kill.log" 2>&1 &
pid=$!
sleep 1.5
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
"$GAME" --dump-prefs --data-dir "$K" >"$WORK/dump3.txt" 2>"$WORK/dump3.err"
expect_in "$WORK/dump3.txt" $'Money\tint\t77' "store readable after SIGKILL"
expect_in "$WORK/dump3.txt" $'PostProcessing\tint\t1' "autosaved changes of the killed run survive"
if grep -qi "corrupt" "$WORK/dump3.err"; then fail "store was torn by the kill"; else pass "no torn file"; fi

# 4. A garbage store file is logged, kept aside and replaced by an empty store.
G="$WORK/garbage"
mkdir -p "$G"
head -c 300 /dev/urandom >"$G/prefs.dat"
"$GAME" --headless --frames 5 --data-dir "$G" >"$WORK/garbage.log" 2>&1 || fail "run with garbage store"
expect_in "$WORK/garbage.log" "prefs.dat" "garbage store is logged with its name"
if ls "$G" | grep -q "prefs.dat.corrupt-"; then pass "garbage kept aside"; else fail "garbage not kept aside"; ls "$G"; fi
"$GAME" --dump-prefs --data-dir "$G" >"$WORK/dump4.txt"
expect_in "$WORK/dump4.txt" $'PostProcessing\tint\t1' "fresh store after garbage"

# 5. Bad command lines are refused with a message, not a crash.
"$GAME" --frames abc >"$WORK/bad.log" 2>&1
code=$?
if [ "$code" -eq 2 ]; then pass "bad option exits 2"; else fail "bad option exit code $code"; fi
expect_in "$WORK/bad.log" "--frames" "bad option explained"
"$GAME" --headless --frames 3 --scene NoSuchScene --data-dir "$WORK/x" >"$WORK/noscene.log" 2>&1
[ $? -eq 2 ] && pass "unknown scene exits 2" || fail "unknown scene exit code"

echo "cli: $failures failed"
exit $((failures > 0))
