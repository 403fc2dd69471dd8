#!/usr/bin/env bash
# End-to-end checks of the game executable, headless: the launch flow, the stores on disk, a kill in
# the middle of a run, a garbage store file, bad command lines and files, unwritable targets, the
# display rule, and recordings that reproduce their run in a new process.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$WORK"' EXIT
# Only against a hang: runs of a second here may take many times longer on a loaded machine.
HANG=120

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
# A run that cannot end by itself before the kill: 100000 s of an idle scene, unthrottled, take only
# some 15 s, less than a loaded machine may need to see the autosave below.
"$GAME" --headless --seconds 1e9 --data-dir "$K" --set-pref Money=int:77 >"$WORK/kill.log" 2>&1 &
pid=$!
# Killed once its autosave is on disk (however slow the machine is to get there), still mid-run.
for _ in $(seq 600); do
    "$GAME" --dump-prefs --data-dir "$K" 2>/dev/null | grep -qF $'PostProcessing\tint\t1' && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$pid" 2>/dev/null && pass "killed mid-run" || fail "the run ended before the kill"
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""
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

expect_in "$WORK/noscene.log" "the scenes are: Launch, FirstRun" "unknown scene lists the scene names"

# 6. Values out of range: clear errors (never an abort), clamps that say so, runs that end.
for v in 1e39 -1e39 1e-40 nan; do
    "$GAME" --headless --frames 1 --data-dir "$WORK/x" --set-pref "F=float:$v" >"$WORK/float.log" 2>&1
    expect_code 2 $? "--set-pref F=float:$v is refused" "$WORK/float.log"
done
expect_in "$WORK/float.log" "--set-pref F" "the refused float is explained"
for args in "--seconds inf" "--seconds nan" "--seconds -1" "--dt 0" "--dt -1" "--width -5" "--frames -1"; do
    # shellcheck disable=SC2086
    timeout "$HANG" "$GAME" --headless $args >"$WORK/range.log" 2>&1
    expect_code 2 $? "$args is refused" "$WORK/range.log"
done
timeout "$HANG" "$GAME" --headless --dt 1e-40 --seconds 0.001 --data-dir "$WORK/x" >"$WORK/dt.log" 2>&1
expect_code 0 $? "--dt 1e-40 --seconds 0.001 ends" "$WORK/dt.log"
expect_in "$WORK/dt.log" "--dt 1e-40 clamped to 0.0001" "the clamped step is logged"
"$GAME" --headless --frames 1 --quality 99 --data-dir "$WORK/x" >"$WORK/q.log" 2>&1
expect_in "$WORK/q.log" "--quality 99 clamped to 2 (High)" "the clamped quality is logged"
expect_in "$WORK/q.log" "Seed: " "the seed of the run is logged"

# 7. Replays: bad files are refused briefly; a recording never overwrites its replay.
R="$WORK/rep"
mkdir -p "$R"
timeout "$HANG" "$GAME" --headless --frames 3 --replay "$R" --data-dir "$WORK/x" >"$WORK/r1.log" 2>&1
expect_code 1 $? "a directory is refused as a replay" "$WORK/r1.log"
timeout "$HANG" "$GAME" --headless --frames 3 --replay /dev/zero --data-dir "$WORK/x" >"$WORK/r2.log" 2>&1
expect_code 1 $? "/dev/zero is refused as a replay" "$WORK/r2.log"
seq 1 300000 | sed 's/$/ nonsense/' >"$R/bad.txt"
head -c 100000 /dev/urandom >>"$R/bad.txt"
timeout "$HANG" "$GAME" --headless --frames 3 --replay "$R/bad.txt" --data-dir "$WORK/x" >"$WORK/r3.log" 2>&1
expect_code 1 $? "a file of bad lines is refused" "$WORK/r3.log"
expect_in "$WORK/r3.log" "bad lines (the first 5 shown)" "bad lines are counted"
if [ "$(wc -l <"$WORK/r3.log")" -lt 20 ] && [ "$(wc -c <"$WORK/r3.log")" -lt 5000 ]; then
    pass "bad lines are reported briefly"
else fail "bad lines flood the log ($(wc -l <"$WORK/r3.log") lines)"; fi
printf '3 Up down\n' >"$R/keep.txt"
ln "$R/keep.txt" "$R/hardlink.txt"
for target in "$R/keep.txt" "$R/hardlink.txt"; do
    timeout "$HANG" "$GAME" --headless --frames 5 --replay "$R/keep.txt" --record "$target" --data-dir "$WORK/x" >"$WORK/r4.log" 2>&1
    expect_code 2 $? "--record over the replay ($(basename "$target")) is refused" "$WORK/r4.log"
done
for out in --net-trace --log; do
    timeout "$HANG" "$GAME" --headless --frames 5 --replay "$R/keep.txt" $out "$R/keep.txt" --data-dir "$WORK/x" >"$WORK/r4.log" 2>&1
    expect_code 2 $? "$out over the replay is refused" "$WORK/r4.log"
done
expect_in "$WORK/r4.log" "name the same file" "the clash is explained"
if [ "$(cat "$R/keep.txt")" = "3 Up down" ]; then pass "the replay is intact"; else fail "the replay was cut"; fi
"$GAME" --headless --frames 5 --replay "$R/keep.txt" --data-dir "$WORK/x" >"$WORK/r5.log" 2>&1
expect_code 0 $? "an old plain-key recording still replays" "$WORK/r5.log"

# 8. Unwritable targets are errors, checked on write and close, not only on open.
for args in "--record /dev/full" "--record $WORK/no/dir/rec.txt" "--log /dev/full" "--log $WORK/no/dir/log.txt" \
    "--net-trace $WORK/no/dir/trace.txt"; do
    # shellcheck disable=SC2086
    timeout "$HANG" "$GAME" --headless --frames 3 --data-dir "$WORK/x" $args >"$WORK/w.log" 2>&1
    expect_code 1 $? "$args fails" "$WORK/w.log"
    if grep -q "Cannot\|failed" "$WORK/w.log"; then pass "$args is explained"; else fail "$args failed silently"; fi
done
timeout "$HANG" "$GAME" --headless --frames 3 --screenshot "$WORK/s.png" --data-dir "$WORK/x" >"$WORK/w.log" 2>&1
expect_code 2 $? "--screenshot with --headless is refused" "$WORK/w.log"
for target in /dev/full "$WORK/no/dir/s.png"; do
    SDL_VIDEODRIVER=offscreen timeout "$HANG" "$GAME" --frames 3 --width 320 --height 200 --screenshot "$target" \
        --data-dir "$WORK/x" >"$WORK/w.log" 2>&1
    expect_code 1 $? "--screenshot $target fails" "$WORK/w.log"
    expect_in "$WORK/w.log" "$target" "--screenshot $target is explained"
done

# 9. Without a display only an offscreen driver asked for by name may run.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout "$HANG" "$GAME" --frames 3 --data-dir "$WORK/x" >"$WORK/d.log" 2>&1
expect_code 1 $? "no display, no driver asked for: no invisible window" "$WORK/d.log"
expect_in "$WORK/d.log" "No window could be opened" "the missing display is explained"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen "$GAME" --frames 3 --width 320 --height 200 \
    --data-dir "$WORK/x" >"$WORK/d.log" 2>&1
expect_code 0 $? "SDL_VIDEODRIVER=offscreen runs without a display" "$WORK/d.log"

# 10. A recording reproduces its run in a new process: varying frame steps (standing in for a
# window's), seed and start scene come from the recording; without them the run differs.
"$GAME" --headless --scene FreeMap --frames 120 --dt-jitter 0.5 --record "$R/run.txt" --state-hash \
    --data-dir "$WORK/h1" >"$WORK/h1.log" 2>&1 || fail "recorded run"
timeout "$HANG" "$GAME" --headless --replay "$R/run.txt" --state-hash --data-dir "$WORK/h2" >"$WORK/h2.log" 2>&1 || fail "replayed run"
seed=$(sed -n 's/^seed //p' "$R/run.txt")
"$GAME" --headless --scene FreeMap --frames 120 --dt-jitter 0.5 --seed "$seed" --state-hash \
    --data-dir "$WORK/h3" >"$WORK/h3.log" 2>&1 || fail "unrecorded run"
h1=$(sed -n 's/^State hash: //p' "$WORK/h1.log")
h2=$(sed -n 's/^State hash: //p' "$WORK/h2.log")
h3=$(sed -n 's/^State hash: //p' "$WORK/h3.log")
if [ -n "$h1" ] && [ "$h1" = "$h2" ]; then pass "the replay gives the recorded state ($h1)"; else fail "replay state $h2 != recorded $h1"; fi
if [ "$h1" != "$h3" ]; then pass "other frame steps give another state"; else fail "the state hash ignores the steps"; fi

# 10b. The simulation's threads do not change its results: the recorded run with traffic, replayed on
# one thread and on four, ends in the same state.
"$GAME" --headless --scene FreeMap --frames 400 --dt-jitter 0.5 --traffic 40 --record "$R/busy.txt" \
    --set-pref Guide=int:9 --set-pref FirstCome=int:1 --data-dir "$WORK/t0" >"$WORK/t0.log" 2>&1 || fail "busy run"
for n in 1 4; do
    timeout "$HANG" "$GAME" --headless --replay "$R/busy.txt" --traffic 40 --threads "$n" --state-hash \
        --stats "$WORK/t$n.json" --set-pref Guide=int:9 --set-pref FirstCome=int:1 --data-dir "$WORK/t$n" \
        >"$WORK/t$n.log" 2>&1 || fail "replay on $n threads"
done
t1=$(sed -n 's/^State hash: //p' "$WORK/t1.log")
t4=$(sed -n 's/^State hash: //p' "$WORK/t4.log")
if grep -q '"traffic_alive": [1-9]' "$WORK/t1.json"; then pass "the replay drives traffic"; else fail "no traffic in the replay: $(cat "$WORK/t1.json")"; fi
if [ -n "$t1" ] && [ "$t1" = "$t4" ]; then pass "1 and 4 threads end in the same state ($t1)"; else fail "4 threads: $t4 != 1 thread: $t1"; fi

# 11. A menu flow replays end to end headless: pick car 3 in the first-run menu, open the city.
printf '20 click Car3\n25 click City\n60 end\n' >"$R/menu.txt"
timeout "$HANG" "$GAME" --headless --replay "$R/menu.txt" --data-dir "$WORK/menu" >"$WORK/menu.log" 2>&1
expect_code 0 $? "the menu replay runs" "$WORK/menu.log"
expect_in "$WORK/menu.log" "Scene loaded: FreeMap (8)" "the replayed click opens the city"
expect_in "$WORK/menu.log" "Spawned car 3 " "the replayed click picked car 3"

# 12. --server is stored for the online code; plain http off this machine needs its flag.
"$GAME" --dump-prefs --server https://games.example/oc/ --data-dir "$WORK/srv" >"$WORK/srv.txt" 2>&1
expect_in "$WORK/srv.txt" $'ServerURL\tstring\thttps://games.example/oc' "--server is stored as ServerURL"
"$GAME" --dump-prefs --server http://games.example:8080 --data-dir "$WORK/srv" >"$WORK/srv.log" 2>&1
expect_code 2 $? "plain http without --allow-insecure-http is refused" "$WORK/srv.log"

# 13. --stats writes the run's figures as one JSON object; --traffic caps the city's traffic. Two
# minutes of the city (no guide window stopping its clock): nothing falls, nothing stands for 30 s.
# The physics figures and a frame's mean cost (tick_us_mean) reproduce the benchmarks' setting.
"$GAME" --headless --scene FreeMap --seconds 120 --seed 11 --traffic 12 --set-pref Guide=int:9 --stats "$WORK/stats.json" \
    --data-dir "$WORK/st" >"$WORK/st.log" 2>&1
expect_code 0 $? "a run with --stats and --traffic" "$WORK/st.log"
for key in '"scene": "FreeMap"' '"frames": 7200' '"sim_seconds": 120' '"money": 0' '"traffic_alive": 12' \
    '"traffic_peak": 12' '"traffic_fallen": 0' '"traffic_stuck": 0' '"zones_opened": 0' '"traffic_cap": 12' \
    '"physics_hz": 120' '"physics_steps": 14400' '"physics_threads": 1'; do
    expect_in "$WORK/stats.json" "$key" "stats hold $key"
done
if grep -Eq '"tick_us_mean": [0-9.]*[1-9]' "$WORK/stats.json"; then pass "stats hold a frame's cost"; else fail "no tick_us_mean: $(cat "$WORK/stats.json")"; fi
figure() { sed -n "s/.*\"$1\": \([0-9]*\).*/\1/p" "$WORK/stats.json"; }
# The run's health: no rigid body went non-finite, and the live objects did not pile up after the
# opening minute (traffic comes and goes, so a little movement is fine).
expect_in "$WORK/stats.json" '"bodies_not_finite": 0' "no rigid body went non-finite"
objects_first=$(figure objects_first)
objects_last=$(figure objects_last)
if [ -n "$objects_first" ] && [ -n "$objects_last" ] && [ "$objects_last" -le $((objects_first + objects_first / 20)) ]; then
    pass "the objects stay level ($objects_first -> $objects_last)"
else
    fail "objects: '$objects_first' -> '$objects_last'"
fi
if grep -Eq '"rss_mb_last": [0-9.]*[1-9]' "$WORK/stats.json"; then pass "stats hold the resident memory"; else fail "no rss_mb_last"; fi
crossings=$(figure junction_crossings)
collisions=$(figure traffic_collisions)
if [ "${crossings:-0}" -gt 20 ]; then pass "the traffic crossed junctions ($crossings)"; else fail "junction crossings: '$crossings'"; fi
if [ -n "$collisions" ] && [ "$collisions" -le 2 ]; then pass "traffic collisions are rare ($collisions)"; else fail "traffic collisions: '$collisions'"; fi
if [ "$(head -c1 "$WORK/stats.json")" = "{" ] && [ "$(wc -l <"$WORK/stats.json")" -eq 1 ]; then
    pass "the stats are one JSON object on one line"
else
    fail "the stats are not one object"
fi
timeout "$HANG" "$GAME" --headless --frames 3 --stats /dev/full --data-dir "$WORK/x" >"$WORK/w.log" 2>&1
expect_code 1 $? "--stats /dev/full fails" "$WORK/w.log"
timeout "$HANG" "$GAME" --headless --frames 3 --stats "$WORK/same.txt" --log "$WORK/same.txt" --data-dir "$WORK/x" \
    >"$WORK/w.log" 2>&1
expect_code 2 $? "--stats and --log on one file are refused" "$WORK/w.log"

finish cli
