#!/usr/bin/env bash
# The scale-out deployment on one machine: PostgreSQL (accounts), Redis (rooms), three game
# server processes and nginx in front, all in a temporary folder on free loopback ports, then
# paced players through nginx. nginx spreads requests round-robin, so every player's requests
# move between the three processes all the time; each answer must still show its room. A check
# with curl shows one client's reports served by different processes keeping its room. Stops
# everything it started on exit. Exit 0 when no request failed.
# Environment: BUILD, PLAYERS (3000), ROOMS (120), RAMP_S (10), DURATION_S (30), CONNECTIONS (96),
# ARGON2 (min), SERVERS (3).
set -euo pipefail

NAME=scaleout
# shellcheck source=tools/loadtest/lib.sh
source "$(dirname "$0")/lib.sh"
BUILD=${BUILD:-$ROOT/build}
LOADTEST=${LOADTEST:-$(find_tool oc-loadtest "$BUILD")}
SERVER=${SERVER:-$(find_tool opencity-server "$BUILD")}
PLAYERS=${PLAYERS:-3000}
ROOMS=${ROOMS:-120}
RAMP_S=${RAMP_S:-10}
DURATION_S=${DURATION_S:-30}
CONNECTIONS=${CONNECTIONS:-96}
ARGON2=${ARGON2:-min}
SERVERS=${SERVERS:-3}

need_tools
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[[ -n "$PGBIN" && -x "$PGBIN/initdb" ]] || die "PostgreSQL missing (apt-get install postgresql)"
command -v redis-server >/dev/null || die "Redis missing (apt-get install redis-server)"
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$NGINX" ]] || die "nginx missing (apt-get install nginx-light)"

TMP=$(mktemp -d /tmp/oc-scaleout.XXXXXX)
chmod 755 "$TMP"
AS=()
if [[ $(id -u) -eq 0 ]]; then
    id postgres >/dev/null 2>&1 || die "running as root needs the postgres user (from the postgresql package)"
    AS=(runuser -u postgres --)
fi
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    [[ -f "$TMP/redis.pid" ]] && kill "$(cat "$TMP/redis.pid")" 2>/dev/null
    [[ -f "$TMP/pg/postmaster.pid" ]] && "${AS[@]}" "$PGBIN/pg_ctl" -D "$TMP/pg" -m fast -w stop >/dev/null 2>&1
    rm -rf "$TMP"
}
trap cleanup EXIT

echo "== PostgreSQL, Redis" >&2
PG_PORT=$(free_port)
mkdir -p "$TMP/pg"
[[ ${#AS[@]} -gt 0 ]] && chown postgres "$TMP/pg"
"${AS[@]}" "$PGBIN/initdb" -D "$TMP/pg" -U postgres --auth=trust -E UTF8 >"$TMP/initdb.log" 2>&1 ||
    { cat "$TMP/initdb.log" >&2; die "initdb failed"; }
"${AS[@]}" "$PGBIN/pg_ctl" -D "$TMP/pg" -l "$TMP/pg/server.log" -w -t 30 \
    -o "-p $PG_PORT -k $TMP/pg -c listen_addresses=127.0.0.1 -c max_connections=100" start >/dev/null ||
    die "PostgreSQL did not start"
"${AS[@]}" "$PGBIN/psql" -h 127.0.0.1 -p "$PG_PORT" -U postgres -q -c "CREATE DATABASE opencity" postgres
REDIS_PORT=$(free_port)
redis-server --port "$REDIS_PORT" --bind 127.0.0.1 --save "" --appendonly no --daemonize yes \
    --pidfile "$TMP/redis.pid" --logfile "$TMP/redis.log" --dir "$TMP" >/dev/null
redis_up() { redis-cli -p "$REDIS_PORT" ping >/dev/null 2>&1; }
wait_until 5 redis_up || true

echo "== $SERVERS servers" >&2
UPSTREAMS=""
for i in $(seq "$SERVERS"); do
    port=$(free_port)
    # Every client comes through nginx from one loopback address: the per-address limits are
    # lifted here, the real deployment keeps them per X-Real-IP.
    "$SERVER" --listen "127.0.0.1:$port" --db "postgresql://postgres@127.0.0.1:$PG_PORT/opencity" \
        --rooms "redis://127.0.0.1:$REDIS_PORT" --real-ip-header X-Real-IP --threads 2 --argon2 "$ARGON2" \
        --accounts-per-address-hour 10000000 --reads-per-second 1000000 --hash-queue-per-address 512 \
        2>"$TMP/server$i.log" &
    PIDS+=($!)
    wait_http "http://127.0.0.1:$port/healthz" 10 || { cat "$TMP/server$i.log" >&2; die "server $i did not come up"; }
    UPSTREAMS+="        server 127.0.0.1:$port;"$'\n'
done

NGINX_PORT=$(free_port)
write_nginx_conf "$TMP" 8192 <<CONF
    upstream opencity_servers {
$UPSTREAMS        keepalive 64;
    }
    server {
        listen 127.0.0.1:$NGINX_PORT;
        client_max_body_size 64k;
        location / {
            proxy_pass http://opencity_servers;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Real-IP \$remote_addr;
            proxy_read_timeout 10s;
            add_header X-Served-By \$upstream_addr always;
        }
    }
CONF
"$NGINX" -p "$TMP/nginx" -c "$TMP/nginx.conf" 2>"$TMP/nginx.log" &
PIDS+=($!)
wait_http "http://127.0.0.1:$NGINX_PORT/healthz" 10 || { cat "$TMP/nginx.log" "$TMP/nginx/error.log" >&2; die "nginx did not come up"; }

# One client, request by request: who served it, and whether its room came along.
echo "== one client moved between processes" >&2
URL="http://127.0.0.1:$NGINX_PORT/opencity"
ask() {  # endpoint, form -> "served-by body"
    curl -s -i --max-time 5 -d "$2" "$URL/$1" | tr -d '\r' |
        awk '/^X-Served-By:/ {s=$2} body {b=b $0} /^$/ {body=1} END {print s, b}'
}
LOGIN=MOVINGPLAYER0001
PASS=0123456789abcdef0123456789abcdef
auth=$(ask usercontroller.php "Request=Auth&Login=$LOGIN&Password=$PASS")
uid=$(sed -n 's/.* Auth?\([0-9]*\)|.*/\1/p' <<<"$auth")
[[ -n "$uid" ]] || die "no account: $auth"
served=$(ask roomcontroller.php "Request=JoinRoom&Login=$LOGIN&UserID=$uid&Password=$PASS&RoomID=moving")
echo "join: $served" >&2
declare -A BY=()
moved_ok=1
for n in $(seq 6); do
    out=$(ask roomcontroller.php "Request=UpdateUserONLINE&Login=$LOGIN&UserID=$uid&Password=$PASS&RoomID=moving&ONLINEDATA=mover%7C1%7C-1%7C1%25%25step%7C$n")
    by=${out%% *}
    body=${out#* }
    BY[$by]=1
    echo "report $n via $by: ${body:0:60}" >&2
    [[ "$body" == "GetRoomDataONLINE?step|$n^$uid%mover|1|-1|1%" ]] || moved_ok=0
done
MOVED="moved client: ${#BY[@]} processes served its 6 reports, room kept: $([[ $moved_ok == 1 ]] && echo yes || echo NO)"
echo "$MOVED" >&2

echo "== $PLAYERS paced players through nginx" >&2
set +e
"$LOADTEST" --mode paced --port "$NGINX_PORT" --players "$PLAYERS" --rooms "$ROOMS" --ramp-s "$RAMP_S" \
    --duration-s "$DURATION_S" --connections "$CONNECTIONS" --threads 4 --timeout-ms 5000 | tee "$TMP/paced.txt" >&2
rc=${PIPESTATUS[0]}
set -e
for i in $(seq "$SERVERS"); do
    echo "server $i: $(grep -c 'new player' "$TMP/server$i.log") new players; errors logged: $(grep -ci 'lost\|failed\|cannot' "$TMP/server$i.log")" >&2
done
echo "$MOVED"
grep '^RESULT' "$TMP/paced.txt"
[[ $moved_ok == 1 && ${#BY[@]} -gt 1 && $rc -eq 0 ]]
