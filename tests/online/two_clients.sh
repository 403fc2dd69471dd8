#!/usr/bin/env bash
# Two headless games in real time against one game server, both in the city's room (9): each sees the
# other by nickname, and when one quits the other removes it within the server's player timeout.
# Each step waits for the one before it (the games may take long to start on a loaded machine, and
# not alike), never for a fixed time.
# Usage: tests/online/two_clients.sh path/to/opencity path/to/opencity-server
set -euo pipefail
game=${1:?usage: two_clients.sh GAME SERVER}
server=${2:?usage: two_clients.sh GAME SERVER}
name=two_clients
# shellcheck source=tests/online/lib.sh
source "$(dirname "$0")/lib.sh"

start_server "$server" --report-period-ms 500 --player-timeout-s 2

# Until stopped by the script; the length only bounds a game the script lost.
run() {
    exec "$game" --headless --realtime --seconds 150 --scene FreeMap --data-dir "$work/$1" \
        --server "$url" --allow-insecure-http --log "$work/$1.log" >"$work/$1.out" 2>&1
}
run a &
pa=$!
pids+=($pa)
run b &
pb=$!
pids+=($pb)
met() { grep -qs "New online player:" "$work/a.log" && grep -qs "New online player:" "$work/b.log"; }
wait_until 60 met || fail "the games did not meet"
# b quits as a player does (the game saves and ends on SIGTERM); a must drop it.
kill -TERM "$pb"
wait "$pb" || fail "game b failed"
wait_until 30 grep -qs "deleted player with name:" "$work/a.log" || true
kill -TERM "$pa"
wait "$pa" || fail "game a failed"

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
