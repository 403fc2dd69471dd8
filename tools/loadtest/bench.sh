#!/usr/bin/env bash
# Game server against nginx on the same two cores, in one run: paced players, flat out, and a
# static body of a room-data answer's size from nginx. Prints a small table.
# Environment: BUILD (dir holding oc-loadtest and opencity-server), PLAYERS (1000), ROOMS (40),
# PACED_S (20), FLAT_S (10), FLAT_CONNECTIONS (32), PACED_CONNECTIONS (16), ARGON2 (min).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-loadtest}
LOADTEST=${LOADTEST:-$(find "$BUILD" "$ROOT"/build* -name oc-loadtest -type f -perm -u+x 2>/dev/null | head -n1)}
SERVER=${SERVER:-$(find "$BUILD" "$ROOT"/build* -name opencity-server -type f -perm -u+x 2>/dev/null | head -n1)}
PLAYERS=${PLAYERS:-1000}
ROOMS=${ROOMS:-40}
PACED_S=${PACED_S:-20}
FLAT_S=${FLAT_S:-10}
FLAT_CONNECTIONS=${FLAT_CONNECTIONS:-32}
PACED_CONNECTIONS=${PACED_CONNECTIONS:-16}
ARGON2=${ARGON2:-min}
SERVER_CORES=0,1
CLIENT_CORES=2-$(( $(nproc) > 5 ? 5 : $(nproc) - 1 ))

[[ -x "$LOADTEST" ]] || { echo "bench: oc-loadtest not found (set LOADTEST or BUILD)" >&2; exit 2; }
[[ -x "$SERVER" ]] || { echo "bench: opencity-server not found (set SERVER or BUILD)" >&2; exit 2; }
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || { echo "bench: nginx missing (apt-get install nginx-light)" >&2; exit 2; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
(( $(nproc) >= 4 )) || { echo "bench: needs 4 cores (2 server, 2 client)" >&2; exit 2; }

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

free_port() {
    local port
    for _ in $(seq 50); do
        port=$(( 10000 + RANDOM % 20000 ))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
    echo "bench: no free port" >&2
    exit 2
}

wait_http() {  # url, seconds
    for _ in $(seq $(( $2 * 10 ))); do
        curl -s -o /dev/null --max-time 1 "$1" && return 0
        sleep 0.1
    done
    echo "bench: $1 did not come up" >&2
    return 1
}

SPORT=$(free_port)
taskset -c "$SERVER_CORES" "$SERVER" --listen "127.0.0.1:$SPORT" --game-folder opencity \
    --db "$TMP/bench.db" --threads "${SERVER_THREADS:-2}" --argon2 "$ARGON2" --accounts-per-address-hour 1000000 \
    --max-connections-per-address 100000 2>"$TMP/server.log" &
SERVER_PID=$!
wait_http "http://127.0.0.1:$SPORT/healthz" 10 || { cat "$TMP/server.log" >&2; exit 1; }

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
mkdir -p "$TMP/www" "$TMP/nginx"
cp "$TMP/room.txt" "$TMP/www/room.txt"
chmod 644 "$TMP/www/room.txt"
cat > "$TMP/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $TMP/nginx/nginx.pid;
error_log $TMP/nginx/error.log warn;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $TMP/nginx/body;
    proxy_temp_path $TMP/nginx/proxy;
    fastcgi_temp_path $TMP/nginx/fastcgi;
    uwsgi_temp_path $TMP/nginx/uwsgi;
    scgi_temp_path $TMP/nginx/scgi;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$NPORT;
        root $TMP/www;
        default_type text/plain;
        location = /room.txt { error_page 405 =200 \$uri; }
    }
}
CONF
taskset -c "$SERVER_CORES" "$NGINX" -p "$TMP/nginx" -c "$TMP/nginx.conf" 2>"$TMP/nginx.log" &
NGINX_PID=$!
wait_http "http://127.0.0.1:$NPORT/room.txt" 10 || { cat "$TMP/nginx.log" "$TMP/nginx/error.log" >&2; exit 1; }

run_tool nginx --mode static --port "$NPORT" --static-path /room.txt --players "$PLAYERS" \
    --connections "$FLAT_CONNECTIONS" --duration-s "$FLAT_S"
WRK_LINE=""
if command -v wrk >/dev/null; then
    taskset -c "$CLIENT_CORES" wrk -t2 -c"$FLAT_CONNECTIONS" -d"${FLAT_S}s" --latency \
        "http://127.0.0.1:$NPORT/room.txt" >"$TMP/wrk.txt" 2>&1 || true
    cat "$TMP/wrk.txt" >&2
    to_ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; printf "%.2f", v}'; }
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
