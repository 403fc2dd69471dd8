#!/usr/bin/env bash
# Two headless games in real time against one game server: one drives (a replay holds Up, shows emote 3
# through the emote picker, then steers into the city until it crashes), the other watches. Both write
# --net-trace. The watcher's trace must show the driven car as a remote player that moves at least
# 50 m over 20 s without a jump between two frames (more than 2 m, or 75 m/s over a late frame), and
# the watcher must receive the driver's emote and health changes.
# Usage: tests/online/drive_and_watch.sh path/to/opencity path/to/opencity-server
set -euo pipefail
game=${1:?usage: drive_and_watch.sh GAME SERVER}
server=${2:?usage: drive_and_watch.sh GAME SERVER}
name=drive_and_watch
# shellcheck source=tests/online/lib.sh
source "$(dirname "$0")/lib.sh"

start_server "$server"

# Frames at 60 per second: drive from 0.5 s, emote at 10 s, steer left from 11.7 s.
printf '30 Up down\n600 click ShowEmotes\n610 click Emote3\n700 Left down\n' >"$work/drive.txt"

run() {
    local who=$1 seconds=$2 seed=$3
    shift 3
    exec "$game" --headless --realtime --seconds "$seconds" --seed "$seed" --scene FreeMap \
        --data-dir "$work/$who" --server "$url" --log "$work/$who.log" \
        --net-trace "$work/$who.trace" "$@" >"$work/$who.out" 2>&1
}
# The watcher is in the room before the driver starts, and watches until the driver's last changes
# have reached it (the length only bounds a game the script lost): each step waits for the one before.
run watcher 150 2 &
pw=$!
pids+=($pw)
wait_until 60 grep -qs "JoinRoom:9 result:" "$work/watcher.log" || fail "the watcher did not join room 9"
run driver 24 1 --replay "$work/drive.txt" &
pd=$!
pids+=($pd)
wait "$pd" || fail "the driving game failed"
driver=$(nick driver)
[ -n "$driver" ] || fail "no nickname for the driver"
seen() { grep -qs "Emote 3 of $driver" "$work/watcher.log" && grep -qs "Health [0-9-]*/100 of $driver" "$work/watcher.log"; }
wait_until 30 seen || true
kill -TERM "$pw"
wait "$pw" || fail "the watching game failed"

grep -q "New online player:$driver" "$work/watcher.log" || fail "the watcher never saw $driver"

# The driven car in the watcher's trace: frames where it is shown, how far it went, the largest step.
read -r frames span first last step at worst < <(awk -F '\t' -v nick="$driver" '
    NR == 1 { next }
    {
        for (i = 6; i + 3 <= NF; i += 4) if ($i == nick) {
            x = $(i + 1); y = $(i + 2); z = $(i + 3)
            if (n > 0) {
                # A step is a jump beyond 2 m, or beyond 75 m/s over a frame the loaded machine drew late.
                d = sqrt((x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2)
                allowed = 75 * ($2 - pt); if (allowed < 2) allowed = 2
                if (d / allowed > worst) { worst = d / allowed; big = d; bigAt = $1 }
            } else { fx = x; fz = z; t0 = $2 }
            px = x; py = y; pz = z; pt = $2; t1 = $2; n++
        }
    }
    END { printf "%d %.1f %.2f %.2f %.3f %d %.3f\n", n, sqrt((px - fx) ^ 2 + (pz - fz) ^ 2), t0, t1, big, bigAt, worst }
' "$work/watcher.trace")
echo "drive_and_watch: $driver shown in $frames frames from ${first}s to ${last}s, $span m from where it appeared, largest step $step m (frame $at)"
# Shown for over ten seconds (600 frames at 60 per second; fewer where the machine is loaded).
awk -v a="$first" -v b="$last" 'BEGIN { exit !(b - a >= 10) }' || fail "the driven car was shown only from ${first}s to ${last}s"
awk -v s="$span" 'BEGIN { exit !(s >= 50) }' || fail "the driven car moved only $span m"
awk -v w="$worst" 'BEGIN { exit !(w <= 1) }' || fail "the driven car jumped $step m at frame $at"

grep -q "Emote 3 of $driver" "$work/watcher.log" || fail "the watcher did not get the emote"
grep -q "Health [0-9-]*/100 of $driver" "$work/watcher.log" || fail "the watcher got no health change"
echo "drive_and_watch: emote and health changes of $driver reached the watcher"
