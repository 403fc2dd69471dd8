#!/usr/bin/env bash
# Online play with nothing set up: the first headless game that goes online finds no server on the
# loopback default and starts one in its own process; a second game finds that one and both meet in
# the city's room. OPENCITY_SERVER_PORT moves the default off 8080 so a server there is not met.
# Usage: tests/online/embedded.sh path/to/opencity
set -euo pipefail
game=${1:?usage: embedded.sh GAME}
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "embedded: $*" >&2
    for f in "$work"/*.log; do
        echo "--- $f" >&2
        tail -n 30 "$f" >&2
    done
    exit 1
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Ports below the kernel's ephemeral range: a random port inside it can be taken at any moment by
# another test's outgoing connection, and the game then rightly refuses to start its server there.
ephemeral_low=$(awk '{print $1}' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
[ "$ephemeral_low" -gt 12000 ] || ephemeral_low=32768
pick_port() {
    port=""
    for _ in $(seq 50); do
        p=$((10000 + RANDOM % (ephemeral_low - 10000)))
        if ! listening "$p"; then port=$p; break; fi
    done
    [ -n "$port" ] || fail "no free port"
    export OPENCITY_SERVER_PORT=$port
}

run() {
    "$game" --headless --realtime --online --seconds "$2" --scene FreeMap --data-dir "$work/$1" \
        --log "$work/$1.log" >"$work/$1.out" 2>&1
}
# Another process may still take the port between the check and the bind: then start again on another.
for attempt in 1 2 3; do
    pick_port
    rm -rf "$work/host" "$work/host.log"
    run host 16 &
    hp=$!
    pids+=($hp)
    # Up to 30 s: a loaded machine takes its time to load the city.
    for _ in $(seq 300); do
        listening "$port" && break
        grep -qs "could not start on" "$work/host.log" && break
        sleep 0.1
    done
    listening "$port" && break
    grep -qs "could not start on" "$work/host.log" || fail "the first game started no server on $port"
    kill "$hp" 2>/dev/null || true
    wait "$hp" 2>/dev/null || true
    echo "embedded: port $port was taken before the game could bind it; trying another" >&2
done
listening "$port" || fail "the first game started no server on $port"
run guest 8 &
pg=$!
pids+=($pg)
wait "$pg" || fail "the second game failed"

grep -q "started one in this process" "$work/host.log" || fail "the first game did not say it started the server"
if grep -q "started one in this process" "$work/guest.log"; then fail "the second game started a server too"; fi
nick() { "$game" --dump-prefs --data-dir "$work/$1" | awk -F '\t' '$1 == "MyNick" { print $3 }'; }
nh=$(nick host)
ng=$(nick guest)
for g in host guest; do
    grep -q "JoinRoom:9 result:" "$work/$g.log" || fail "game $g did not join room 9"
done
grep -q "New online player:$nh" "$work/guest.log" || fail "the second game never saw $nh"
grep -q "New online player:$ng" "$work/host.log" || fail "the first game never saw $ng"
echo "embedded: $nh started the server on $port, $ng joined it, they met in room 9"
