#!/usr/bin/env bash
# Well-behaved paced players while a hostile client attacks from another loopback address: a login
# storm, 1,000 slow senders, a room flood. The server runs with its default limits (on two cores),
# except where a case says otherwise; the players' accounts exist beforehand, so the default limit
# of new accounts per address holds for the attacker only. Prints the players' figures per case.
# Environment: BUILD, PLAYERS (1000), ROOMS (40), CASE_S (15), ATTACKERS (1000), ARGON2 (min).
set -euo pipefail

NAME=attack_bench
# shellcheck source=tools/loadtest/lib.sh
source "$(dirname "$0")/lib.sh"
BUILD=${BUILD:-$ROOT/build}
LOADTEST=${LOADTEST:-$(find_tool oc-loadtest "$BUILD")}
SERVER=${SERVER:-$(find_tool opencity-server "$BUILD")}
PLAYERS=${PLAYERS:-1000}
ROOMS=${ROOMS:-40}
CASE_S=${CASE_S:-15}
ATTACKERS=${ATTACKERS:-1000}
ARGON2=${ARGON2:-min}
SEED=${SEED:-7}
SERVER_CORES=0,1
CLIENT_CORES=2-$(( $(nproc) > 5 ? 5 : $(nproc) - 1 ))

need_tools
(( $(nproc) >= 4 )) || die "needs 4 cores (2 server, 2 client)"

TMP=$(mktemp -d /tmp/oc-attack.XXXXXX)
SERVER_PID=""
cleanup() {
    if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
    rm -rf "$TMP"
}
trap cleanup EXIT

start_server() {  # extra flags...
    PORT=$(free_port)
    taskset -c "$SERVER_CORES" "$SERVER" --listen "127.0.0.1:$PORT" --db "$TMP/accounts.db" --argon2 "$ARGON2" \
        --threads 2 --hash-threads 1 "$@" 2>>"$TMP/server.log" &
    SERVER_PID=$!
    wait_http "http://127.0.0.1:$PORT/healthz" && return 0
    echo "attack_bench: the server did not come up" >&2
    cat "$TMP/server.log" >&2
    exit 1
}

stop_server() {
    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
}

players() {  # extra load tool flags...
    taskset -c "$CLIENT_CORES" "$LOADTEST" --mode paced --port "$PORT" --players "$PLAYERS" --rooms "$ROOMS" \
        --seed "$SEED" --ramp-s 5 --duration-s "$CASE_S" --threads 2 "$@"
}

# The players' accounts, made once (from one address, so that limit is lifted for this step).
start_server --accounts-per-address-hour 1000000
players >/dev/null 2>&1 || true
stop_server

printf '%-13s %8s %9s %9s %9s %8s  %s\n' case reports "p50 ms" "p99 ms" "max ms" errors "attack (as the server answered it)"
run_case() {  # label, server flags (one string), attack flags...
    local label=$1 flags=$2
    shift 2
    # shellcheck disable=SC2086
    start_server $flags
    players "$@" >"$TMP/$label.txt" 2>&1 || true
    local result attack
    result=$(grep '^RESULT' "$TMP/$label.txt" || echo "RESULT none")
    attack=$(grep '^ATTACK' "$TMP/$label.txt" | sed 's/^ATTACK //' || true)
    local reports p50 p99 max errors
    reports=$(awk '$1=="UpdateUserONLINE"{print $2}' "$TMP/$label.txt")
    p50=$(sed -n 's/.*p50=\([^ ]*\).*/\1/p' <<<"$result")
    p99=$(sed -n 's/.*p99=\([^ ]*\).*/\1/p' <<<"$result")
    max=$(sed -n 's/.*max=\([^ ]*\).*/\1/p' <<<"$result")
    errors=$(sed -n 's/.*errors=\([^ ]*\).*/\1/p' <<<"$result")
    local cut
    cut=$(curl -s "http://127.0.0.1:$PORT/metrics" | awk '$1=="opencity_slow_connections_cut_total"{print "cut="$2}')
    printf '%-13s %8s %9s %9s %9s %8s  %s %s\n' "$label" "${reports:-0}" "$p50" "$p99" "$max" "$errors" "$attack" "$cut"
    stop_server
}

run_case baseline ""
run_case login-storm "" --attack login-storm --attackers "$ATTACKERS"
# Lifted account limit: the storm as from many addresses, where only the hashing pool stands.
run_case storm-nolimit "--accounts-per-address-hour 1000000" --attack login-storm --attackers "$ATTACKERS"
# The per-address connection cap lifted, so the deadlines alone deal with 1,000 slow senders.
run_case slow "--max-connections-per-address 2000" --attack slow --attackers "$ATTACKERS"
run_case slow-capped "" --attack slow --attackers "$ATTACKERS"
run_case room-flood "" --attack room-flood --attackers "$ATTACKERS"
