#!/usr/bin/env bash
# Two headless games in real time against one game server, both in the city's room (9): each sees the
# other by nickname, and when one quits the other removes it within the server's player timeout.
# Usage: tests/online/two_clients.sh path/to/opencity path/to/opencity-server
set -euo pipefail
game=${1:?usage: two_clients.sh GAME SERVER}
server=${2:?usage: two_clients.sh GAME SERVER}
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "two_clients: $*" >&2
    for f in "$work"/*.log; do
        echo "--- $f" >&2
        tail -n 30 "$f" >&2
    done
    exit 1
}

# Made here: the server job may not have opened it yet when the first read below runs (set -e).
: >"$work/server.log"
"$server" --listen 127.0.0.1:0 --db "$work/server.db" --argon2 min --report-period-ms 500 \
    --player-timeout-s 2 2>"$work/server.log" &
pids+=($!)
port=""
for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || fail "the server did not start"
url="http://127.0.0.1:$port"

# name, seconds: b quits halfway through a's run.
run() {
    "$game" --headless --realtime --seconds "$2" --scene FreeMap --data-dir "$work/$1" \
        --server "$url" --allow-insecure-http --log "$work/$1.log" >"$work/$1.out" 2>&1
}
run a 14 &
pa=$!
pids+=($pa)
run b 7 &
pb=$!
pids+=($pb)
wait "$pb" || fail "game b failed"
wait "$pa" || fail "game a failed"

nick() { "$game" --dump-prefs --data-dir "$work/$1" | awk -F '\t' '$1 == "MyNick" { print $3 }'; }
na=$(nick a)
nb=$(nick b)
[ -n "$na" ] && [ -n "$nb" ] && [ "$na" != "$nb" ] || fail "nicknames '$na' and '$nb'"
for g in a b; do
    grep -q "JoinRoom:9 result:" "$work/$g.log" || fail "game $g did not join room 9"
done
grep -q "New online player:$nb" "$work/a.log" || fail "game a never saw $nb"
grep -q "New online player:$na" "$work/b.log" || fail "game b never saw $na"
grep -q "deleted player with name:$nb" "$work/a.log" || fail "game a kept $nb after it quit"
echo "two_clients: $na and $nb met in room 9; $nb quit and was removed"
