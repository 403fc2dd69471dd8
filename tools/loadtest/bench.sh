#!/usr/bin/env bash
# Game server against nginx on the same two cores, in one run: paced players, flat out, and a
# static body of a room-data answer's size from nginx. Prints a small table.
# Environment: BUILD (dir holding oc-loadtest and opencity-server), PLAYERS (1000), ROOMS (40),
# PACED_S (20), FLAT_S (10), FLAT_CONNECTIONS (32), PACED_CONNECTIONS (16), ARGON2 (min).
set -euo pipefail

NAME=bench
# shellcheck source=tools/loadtest/lib.sh
source "$(dirname "$0")/lib.sh"
BUILD=${BUILD:-$ROOT/build-loadtest}
LOADTEST=${LOADTEST:-$(find_tool oc-loadtest "$BUILD" "$ROOT"/build*)}
SERVER=${SERVER:-$(find_tool opencity-server "$BUILD" "$ROOT"/build*)}
PLAYERS=${PLAYERS:-1000}
ROOMS=${ROOMS:-40}
PACED_S=${PACED_S:-20}
FLAT_S=${FLAT_S:-10}
FLAT_CONNECTIONS=${FLAT_CONNECTIONS:-32}
PACED_CONNECTIONS=${PACED_CONNECTIONS:-16}
ARGON2=${ARGON2:-min}
SERVER_CORES=0,1
CLIENT_CORES=2-$(( $(nproc) > 5 ? 5 : $(nproc) - 1 ))

need_tools
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || die "nginx missing (apt-get install nginx-light)"
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
(( $(nproc) >= 4 )) || die "needs 4 cores (2 server, 2 client)"

TMP=$(mktemp -d /tmp/oc-bench.XXXXXX)
chmod 755 "$TMP"
SERVER_PID=""
NGINX_PID=""
cleanup() {
    if [[ -n "$SERVER_PID" ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
    if [[ -n "$NGINX_PID" ]]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
    rm -rf "$TMP"
}
trap cleanup EXIT

SPORT=$(free_port)
taskset -c "$SERVER_CORES" "$SERVER" --listen "127.0.0.1:$SPORT" --game-folder opencity \
    --db "$TMP/bench.db" --threads "${SERVER_THREADS:-2}" --argon2 "$ARGON2" --accounts-per-address-hour 1000000 \
    --max-connections-per-address 100000 2>"$TMP/server.log" &
SERVER_PID=$!
wait_http "http://127.0.0.1:$SPORT/healthz" 10 || { echo "bench: the server did not come up" >&2; cat "$TMP/server.log" >&2; exit 1; }

run_tool() {  # label, args...
    local label=$1
    shift
    echo "== $label" >&2
    taskset -c "$CLIENT_CORES" "$LOADTEST" --threads 2 "$@" | tee "$TMP/$label.txt" >&2 || true
}

run_tool paced --mode paced --port "$SPORT" --players "$PLAYERS" --rooms "$ROOMS" --ramp-s 5 \
    --connections "$PACED_CONNECTIONS" --duration-s "$PACED_S" --dump-answer "$TMP/room.txt"
run_tool flat --mode flat --port "$SPORT" --players "$PLAYERS" --rooms "$ROOMS" \
    --connections "$FLAT_CONNECTIONS" --duration-s "$FLAT_S"
[[ -s "$TMP/room.txt" ]] || { echo "bench: no room-data answer captured" >&2; exit 1; }

# nginx answers every POST to /room.txt with the captured room-data answer as a static file.
NPORT=$(free_port)
start_static_nginx "$TMP" "$NPORT" "$SERVER_CORES"
wait_http "http://127.0.0.1:$NPORT/room.txt" 10 || { echo "bench: nginx did not come up" >&2; cat "$TMP/nginx.log" "$TMP/nginx/error.log" >&2; exit 1; }

run_tool nginx --mode static --port "$NPORT" --static-path /room.txt --players "$PLAYERS" \
    --connections "$FLAT_CONNECTIONS" --duration-s "$FLAT_S"
WRK_LINE=""
if command -v wrk >/dev/null; then
    taskset -c "$CLIENT_CORES" wrk -t2 -c"$FLAT_CONNECTIONS" -d"${FLAT_S}s" --latency \
        "http://127.0.0.1:$NPORT/room.txt" >"$TMP/wrk.txt" 2>&1 || true
    cat "$TMP/wrk.txt" >&2
    rps=$(awk '/Requests\/sec/ {printf "%.0f", $2}' "$TMP/wrk.txt")
    p50=$(awk '$1=="50%" {print $2}' "$TMP/wrk.txt" | to_ms)
    p90=$(awk '$1=="90%" {print $2}' "$TMP/wrk.txt" | to_ms)
    p99=$(awk '$1=="99%" {print $2}' "$TMP/wrk.txt" | to_ms)
    WRK_LINE="RESULT mode=wrk rps=$rps p50=$p50 p90=$p90 p99=$p99 max=- errors=-"
fi

field() { sed -n "s/.*RESULT .* $1=\([^ ]*\).*/\1/p" "$2"; }
printf '\n%-34s %10s %9s %9s %9s %8s\n' "run (2 server cores)" "req/s" "p50 ms" "p90 ms" "p99 ms" "errors"
row() {  # title, file
    [[ -s "$2" ]] || return 0
    printf '%-34s %10s %9s %9s %9s %8s\n' "$1" "$(field rps "$2")" "$(field p50 "$2")" "$(field p90 "$2")" \
        "$(field p99 "$2")" "$(field errors "$2")"
}
row "server, $PLAYERS players paced" "$TMP/paced.txt"
row "server, flat out, $FLAT_CONNECTIONS conns" "$TMP/flat.txt"
row "nginx static, flat out, $FLAT_CONNECTIONS conns" "$TMP/nginx.txt"
if [[ -n "$WRK_LINE" ]]; then
    echo "$WRK_LINE" >"$TMP/wrkres.txt"
    row "nginx static, wrk GET, $FLAT_CONNECTIONS conns" "$TMP/wrkres.txt"
fi
echo "room-data body: $(stat -c %s "$TMP/room.txt") bytes; argon2 $ARGON2; client on cores $CLIENT_CORES"
