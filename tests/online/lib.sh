# shellcheck shell=bash
# Shared start-up of the online script tests, sourced after the test sets `name` (its log prefix): a
# work folder removed on exit with every process started into `pids`, failure with the logs' tails,
# waiting on a condition, a game server on a port of its own choosing, a game's nickname.
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$name: $*" >&2
    for f in "$work"/*.log; do
        echo "--- $f" >&2
        tail -n 30 "$f" >&2
    done
    exit 1
}

# Free ports and wait_until (the deadlines here are generous: a loaded machine takes its time to start
# a game and load the city).
NAME=$name
# shellcheck source=scripts/loopback.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/loopback.sh"

# start_server SERVER FLAGS...: the game server on a loopback port it picks itself (read from its
# log, so no other process can take the port first); sets `url`.
server_port() { sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n 1; }
start_server() {
    local server=$1
    shift
    "$server" --listen 127.0.0.1:0 --db "$work/server.db" --argon2 min "$@" 2>"$work/server.log" &
    pids+=($!)
    wait_until 30 grep -qs "listening on 127\.0\.0\.1:" "$work/server.log" || fail "the server did not start"
    url="http://127.0.0.1:$(server_port)"
}

nick() { "$game" --dump-prefs --data-dir "$work/$1" | awk -F '\t' '$1 == "MyNick" { print $3 }'; }
