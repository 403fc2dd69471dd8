#!/usr/bin/env bash
# SIGKILL survival: 200 players sign up and report, the server is killed with -9 mid-load and
# restarted on the same database, and every confirmed account must log in again with the same
# credentials and get the same user id. Exit 0 on success, 1 on any lost account.
# Environment: BUILD, LOADTEST, SERVER (as bench.sh), PLAYERS (200), ARGON2 (min).
set -euo pipefail

NAME=kill_test
# shellcheck source=tools/loadtest/lib.sh
source "$(dirname "$0")/lib.sh"
BUILD=${BUILD:-$ROOT/build-loadtest}
LOADTEST=${LOADTEST:-$(find_tool oc-loadtest "$BUILD" "$ROOT"/build*)}
SERVER=${SERVER:-$(find_tool opencity-server "$BUILD" "$ROOT"/build*)}
PLAYERS=${PLAYERS:-200}
ARGON2=${ARGON2:-min}
need_tools

TMP=$(mktemp -d /tmp/oc-kill.XXXXXX)
SERVER_PID=""
LOAD_PID=""
cleanup() {
    if [[ -n "$LOAD_PID" ]]; then kill "$LOAD_PID" 2>/dev/null || true; wait "$LOAD_PID" 2>/dev/null || true; fi
    if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
    rm -rf "$TMP"
}
trap cleanup EXIT

# The restart takes the same port, so it lies below the ephemeral range (scripts/loopback.sh).
PORT=$(free_port)

start_server() {
    "$SERVER" --listen "127.0.0.1:$PORT" --game-folder opencity --db "$TMP/accounts.db" \
        --threads 2 --argon2 "$ARGON2" --report-period-ms 500 --accounts-per-address-hour 1000000 \
        2>>"$TMP/server.log" &
    SERVER_PID=$!
    # Generous: a loaded machine (ctest runs this beside other tests) may be slow to start it.
    wait_http "http://127.0.0.1:$PORT/healthz" 60 && return 0
    echo "kill_test: server did not come up" >&2
    cat "$TMP/server.log" >&2
    exit 1
}

count() { [[ -f "$TMP/confirmed.txt" ]] && wc -l <"$TMP/confirmed.txt" || echo 0; }

start_server
"$LOADTEST" --mode paced --port "$PORT" --players "$PLAYERS" --rooms 8 --ramp-s 3 --duration-s 60 \
    --seed "$RANDOM$RANDOM" --accounts-out "$TMP/confirmed.txt" >"$TMP/load.txt" 2>&1 &
LOAD_PID=$!

# Kill once every account is confirmed and reports (profile learning) are flowing.
all_confirmed() { (( $(count) >= PLAYERS )); }
wait_until 60 all_confirmed || true
(( $(count) >= PLAYERS )) || { echo "kill_test: only $(count) of $PLAYERS accounts confirmed" >&2; exit 1; }
sleep 1.5
kill -9 "$SERVER_PID"
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=""
echo "kill_test: server killed with $(count) confirmed accounts under load"
kill "$LOAD_PID" 2>/dev/null || true
wait "$LOAD_PID" 2>/dev/null || true
LOAD_PID=""

start_server
if "$LOADTEST" --mode login --port "$PORT" --accounts-in "$TMP/confirmed.txt" --connections 8 \
    --duration-s 120 >"$TMP/login.txt" 2>&1; then
    grep -E "^logins confirmed|^errors" "$TMP/login.txt"
    echo "kill_test: PASS: every account logs in again with the same user id"
    exit 0
fi
cat "$TMP/login.txt" >&2
echo "kill_test: FAIL: accounts lost or changed after SIGKILL" >&2
exit 1
