#!/usr/bin/env bash
# Online play with nothing set up: the first headless game that goes online finds no server on the
# loopback default and starts one in its own process; a second game finds that one and both meet in
# the city's room. OPENCITY_SERVER_PORT moves the default off 8080 so a server there is not met.
# Usage: tests/online/embedded.sh path/to/opencity
set -euo pipefail
game=${1:?usage: embedded.sh GAME}
name=embedded
# shellcheck source=tests/online/lib.sh
source "$(dirname "$0")/lib.sh"
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# A port below the kernel's ephemeral range (free_port): one inside it can be taken at any moment by
# another test's outgoing connection, and the game then rightly refuses to start its server there.
pick_port() {
    port=$(free_port)
    export OPENCITY_SERVER_PORT=$port
}

serving_or_refused() { listening "$port" || grep -qs "could not start on" "$work/host.log"; }
# Until stopped by the script; the length only bounds a game the script lost.
run() {
    exec "$game" --headless --realtime --online --seconds 150 --scene FreeMap --data-dir "$work/$1" \
        --log "$work/$1.log" >"$work/$1.out" 2>&1
}
# Another process may still take the port between the check and the bind: then start again on another.
for attempt in 1 2 3; do
    pick_port
    rm -rf "$work/host" "$work/host.log"
    run host &
    hp=$!
    pids+=($hp)
    # A loaded machine takes its time to load the city.
    wait_until 60 serving_or_refused || true
    listening "$port" && break
    grep -qs "could not start on" "$work/host.log" || fail "the first game started no server on $port"
    kill "$hp" 2>/dev/null || true
    wait "$hp" 2>/dev/null || true
    echo "embedded: port $port was taken before the game could bind it; trying another" >&2
done
listening "$port" || fail "the first game started no server on $port"
run guest &
pg=$!
pids+=($pg)
met() { grep -qs "New online player:" "$work/host.log" && grep -qs "New online player:" "$work/guest.log"; }
wait_until 60 met || true
# The guest first: the host's end takes the server with it.
kill -TERM "$pg"
wait "$pg" || fail "the second game failed"
kill -TERM "$hp"
wait "$hp" || fail "the first game failed"

grep -q "started one in this process" "$work/host.log" || fail "the first game did not say it started the server"
if grep -q "started one in this process" "$work/guest.log"; then fail "the second game started a server too"; fi
nh=$(nick host)
ng=$(nick guest)
for g in host guest; do
    grep -q "JoinRoom:9 result:" "$work/$g.log" || fail "game $g did not join room 9"
done
grep -q "New online player:$nh" "$work/guest.log" || fail "the second game never saw $nh"
grep -q "New online player:$ng" "$work/host.log" || fail "the first game never saw $ng"
echo "embedded: $nh started the server on $port, $ng joined it, they met in room 9"
