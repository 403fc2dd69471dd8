#!/usr/bin/env bash
# wrk against the game server and against nginx serving the same answer as a static file, both
# pinned to the same two cores: the report of one player in a 25-player room (24 paced players
# fill it first), POSTed back to back. Then 1,000 paced players at production hashing cost on a
# fresh server, their first log-ins spread over RAMP_S. Prints both figures.
# Environment: BUILD, WRK_S (10), ROUNDS (3), WRK_CONNECTIONS (32), PLAYERS (1000), ROOMS (40), RAMP_S (110),
# PACED_S (140), ARGON2 (interactive), ROOMS_URI (empty: rooms in memory; redis://... to measure Redis),
# PERF_OUT (a perf.data file: profiles the server under wrk), SERVER_CORES (0,1), CLIENT_CORES (2-5),
# SERVER_THREADS (2).
set -euo pipefail

NAME=wrk_bench
# shellcheck source=tools/loadtest/lib.sh
source "$(dirname "$0")/lib.sh"
BUILD=${BUILD:-$ROOT/build}
LOADTEST=${LOADTEST:-$(find_tool oc-loadtest "$BUILD")}
SERVER=${SERVER:-$(find_tool opencity-server "$BUILD")}
WRK_S=${WRK_S:-10}
ROUNDS=${ROUNDS:-3}
WRK_CONNECTIONS=${WRK_CONNECTIONS:-32}
PLAYERS=${PLAYERS:-1000}
ROOMS=${ROOMS:-40}
RAMP_S=${RAMP_S:-110}
PACED_S=${PACED_S:-140}
ARGON2=${ARGON2:-interactive}
ROOMS_URI=${ROOMS_URI:-}
SERVER_CORES=${SERVER_CORES:-0,1}
CLIENT_CORES=${CLIENT_CORES:-2-$(( $(nproc) > 5 ? 5 : $(nproc) - 1 ))}

need_tools
command -v wrk >/dev/null || die "wrk missing (apt-get install wrk)"
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$NGINX" ]] || die "nginx missing (apt-get install nginx-light)"
(( $(nproc) >= 4 )) || die "needs 4 cores (2 server, 2 client)"

TMP=$(mktemp -d /tmp/oc-wrk.XXXXXX)
chmod 755 "$TMP"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$TMP"
}
trap cleanup EXIT

start_server() {  # db file, extra flags...
    local db=$1
    shift
    SPORT=$(free_port)
    local rooms=()
    [[ -n "$ROOMS_URI" ]] && rooms=(--rooms "$ROOMS_URI")
    taskset -c "$SERVER_CORES" "$SERVER" --listen "127.0.0.1:$SPORT" --db "$db" "${rooms[@]}" --threads "${SERVER_THREADS:-2}" \
        --accounts-per-address-hour 1000000 --max-connections-per-address 100000 "$@" 2>>"$TMP/server.log" &
    SERVER_PID=$!
    PIDS+=("$SERVER_PID")
    wait_http "http://127.0.0.1:$SPORT/healthz" || { cat "$TMP/server.log" >&2; die "the server did not come up"; }
}
stop_server() {
    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
}
wrk_line() {  # file -> "rps p50 p99"
    echo "$(awk '/Requests\/sec/ {printf "%.0f", $2}' "$1") $(awk '$1=="50%" {print $2}' "$1" | to_ms) $(awk '$1=="99%" {print $2}' "$1" | to_ms)"
}

# A 25-player room: 24 paced players, then the measured player's own report.
start_server "$TMP/wrk.db" --argon2 "$ARGON2" --player-timeout-s 3600 --room-keep-s 3600
taskset -c "$CLIENT_CORES" "$LOADTEST" --mode paced --port "$SPORT" --players 24 --rooms 1 --ramp-s 2 \
    --duration-s 6 --connections 8 >"$TMP/fill.txt" 2>&1 || { cat "$TMP/fill.txt" >&2; die "filling the room failed"; }
URL="http://127.0.0.1:$SPORT/opencity"
LOGIN=WRKPLAYER0000001
PASS=0123456789abcdef0123456789abcdef
UID_=$(curl -s -d "Request=Auth&Login=$LOGIN&Password=$PASS" "$URL/usercontroller.php" | sed -n 's/^Auth?\([0-9]*\)|.*/\1/p')
[[ -n "$UID_" ]] || die "no account for the measured player"
join=$(curl -s -d "Request=JoinRoom&Login=$LOGIN&UserID=$UID_&Password=$PASS&RoomID=1" "$URL/roomcontroller.php")
[[ "$join" == "JoinRoom?1" ]] || die "join: $join"
ticks=""
for t in $(seq 12); do
    ticks+="${ticks:+/}$t|$((1500 + t * 10))|20|$((3200 + t * 7))|9000_120|0|45|0|0|0&"
done
data="wrkplayer|3|-1|1%$ticks%"
encoded=$(printf '%s' "$data" | sed -e 's/%/%25/g' -e 's/|/%7C/g' -e 's/&/%26/g' -e 's/\//%2F/g')
BODY="Request=UpdateUserONLINE&Login=$LOGIN&UserID=$UID_&Password=$PASS&RoomID=1&ONLINEDATA=$encoded"
curl -s -d "$BODY" "$URL/roomcontroller.php" >"$TMP/room.txt"
grep -q '^GetRoomDataONLINE?' "$TMP/room.txt" || die "report: $(head -c 200 "$TMP/room.txt")"
members=$(awk -F'#' '{print NF}' "$TMP/room.txt")
cat >"$TMP/post.lua" <<LUA
wrk.method = "POST"
wrk.body = "$BODY"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
# nginx answers the same POST with the same body as a static file.
NPORT=$(free_port)
start_static_nginx "$TMP" "$NPORT" "$SERVER_CORES"
PIDS+=("$NGINX_PID")
wait_http "http://127.0.0.1:$NPORT/room.txt" || die "nginx did not come up"

# Rounds in turn, so a neighbour's load on the machine falls on both alike; the median round counts.
for round in $(seq "$ROUNDS"); do
    PERF_PID=""
    if [[ -n "${PERF_OUT:-}" && $round == 1 ]]; then  # a profile of the server under wrk, for `perf report -i`
        perf record -F 999 -g -p "$SERVER_PID" -o "$PERF_OUT" -- sleep $(( WRK_S > 3 ? WRK_S - 2 : 1 )) 2>/dev/null &
        PERF_PID=$!
    fi
    taskset -c "$CLIENT_CORES" wrk -t2 -c"$WRK_CONNECTIONS" -d"${WRK_S}s" --latency -s "$TMP/post.lua" \
        "$URL/roomcontroller.php" >"$TMP/wrk-server-$round.txt" 2>&1
    [[ -n "$PERF_PID" ]] && wait "$PERF_PID"
    taskset -c "$CLIENT_CORES" wrk -t2 -c"$WRK_CONNECTIONS" -d"${WRK_S}s" --latency -s "$TMP/post.lua" \
        "http://127.0.0.1:$NPORT/room.txt" >"$TMP/wrk-nginx-$round.txt" 2>&1
    echo "round $round: server $(wrk_line "$TMP/wrk-server-$round.txt"), nginx $(wrk_line "$TMP/wrk-nginx-$round.txt") (req/s p50 p99)" >&2
done
stop_server
kill "$NGINX_PID"
wait "$NGINX_PID" 2>/dev/null || true
median() {  # kind -> the median round's line
    for f in "$TMP"/wrk-"$1"-*.txt; do wrk_line "$f"; done | sort -n | sed -n "$(( (ROUNDS + 1) / 2 ))p"
}
read -r s_rps s_p50 s_p99 <<<"$(median server)"
read -r n_rps n_p50 n_p99 <<<"$(median nginx)"
non2xx=$(cat "$TMP"/wrk-server-*.txt | awk '/Non-2xx/ {n += $4} END {print n + 0}')

# 1,000 paced players on a fresh server at production hashing cost.
PACED=""
if [[ "$PLAYERS" -gt 0 ]]; then
    start_server "$TMP/paced.db" --argon2 "$ARGON2"
    taskset -c "$CLIENT_CORES" "$LOADTEST" --mode paced --port "$SPORT" --players "$PLAYERS" --rooms "$ROOMS" \
        --ramp-s "$RAMP_S" --duration-s "$PACED_S" --connections 16 --steady-after-s $(( RAMP_S + 10 )) |
        tee "$TMP/paced.txt" >&2 || true
    stop_server
    PACED=$(grep '^RESULT' "$TMP/paced.txt")
    UPDATE=$(grep '^UpdateUserONLINE' "$TMP/paced.txt")
    STEADY=$(grep '^STEADY' "$TMP/paced.txt")
fi

printf '\n%-44s %10s %9s %9s\n' "wrk, $WRK_CONNECTIONS conns, 2 cores, median of $ROUNDS" "req/s" "p50 ms" "p99 ms"
printf '%-44s %10s %9s %9s\n' "server, report in a $members-player room" "$s_rps" "$s_p50" "$s_p99"
printf '%-44s %10s %9s %9s\n' "nginx, the same answer as a static file" "$n_rps" "$n_p50" "$n_p99"
echo "ratio server/nginx: $(awk -v a="$s_rps" -v b="$n_rps" 'BEGIN {printf "%.2f", a / b}'); answer $(stat -c %s "$TMP/room.txt") bytes; server non-2xx: ${non2xx:-0}; rooms: ${ROOMS_URI:-memory}"
if [[ -n "$PACED" ]]; then
    echo "paced, $PLAYERS players, argon2 $ARGON2, first log-ins over ${RAMP_S} s:"
    echo "  $UPDATE"
    echo "  $PACED"
    echo "  $STEADY"
fi
