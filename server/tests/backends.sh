#!/usr/bin/env bash
# Test PostgreSQL and Redis servers for the server's back-end tests, in a temporary folder on free
# loopback ports: `backends.sh start FILE` writes POSTGRES=... and REDIS=... lines to FILE (none
# for a server that is not installed, and those tests skip); `backends.sh stop FILE` stops them and
# removes their folder. ctest runs these as the fixture around the tests.
set -uo pipefail
cmd=${1:-}
file=${2:-}
[[ -n "$cmd" && -n "$file" ]] || { echo "usage: backends.sh start|stop FILE" >&2; exit 2; }

NAME=backends
# shellcheck source=scripts/loopback.sh
source "$(dirname "$0")/../../scripts/loopback.sh"

stop() {
    [[ -f "$file" ]] || return 0
    local dir
    dir=$(sed -n 's/^DIR=//p' "$file")
    if [[ -n "$dir" && -d "$dir" ]]; then
        [[ -f "$dir/redis.pid" ]] && kill "$(cat "$dir/redis.pid")" 2>/dev/null
        if [[ -f "$dir/pg/postmaster.pid" ]]; then
            kill -INT "$(head -n1 "$dir/pg/postmaster.pid")" 2>/dev/null
            for _ in $(seq 50); do [[ -f "$dir/pg/postmaster.pid" ]] || break; sleep 0.1; done
        fi
        rm -rf "$dir"
    fi
    rm -f "$file"
}

if [[ "$cmd" == stop ]]; then
    stop
    exit 0
fi
[[ "$cmd" == start ]] || { echo "usage: backends.sh start|stop FILE" >&2; exit 2; }
stop
dir=$(mktemp -d /tmp/oc-test-backends.XXXXXX)
chmod 755 "$dir"
echo "DIR=$dir" >"$file"

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
if [[ -n "$pgbin" && -x "$pgbin/initdb" ]]; then
    # PostgreSQL refuses to run as root: as root, its files belong to the postgres user.
    as=()
    if [[ $(id -u) -eq 0 ]]; then
        if id postgres >/dev/null 2>&1; then as=(runuser -u postgres --); else pgbin=""; fi
    fi
    if [[ -n "$pgbin" ]]; then
        mkdir -p "$dir/pg"
        [[ ${#as[@]} -gt 0 ]] && chown postgres "$dir/pg"
        port=$(free_port)
        if "${as[@]}" "$pgbin/initdb" -D "$dir/pg" -U postgres --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1 &&
            "${as[@]}" "$pgbin/pg_ctl" -D "$dir/pg" -l "$dir/pg/server.log" -w -t 20 \
                -o "-p $port -k $dir/pg -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300" start \
                >/dev/null 2>&1; then
            echo "POSTGRES=postgresql://postgres@127.0.0.1:$port/postgres" >>"$file"
        else
            echo "backends: PostgreSQL did not start (see $dir)" >&2
        fi
    fi
fi

if command -v redis-server >/dev/null; then
    port=$(free_port)
    redis-server --port "$port" --bind 127.0.0.1 --save "" --appendonly no --databases 4096 \
        --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/redis.log" --dir "$dir" >/dev/null 2>&1
    # Generous: the fixture may start beside a whole test run on a loaded machine.
    redis_up() { redis-cli -p "$port" ping >/dev/null 2>&1; }
    wait_until 30 redis_up && echo "REDIS=redis://127.0.0.1:$port" >>"$file"
fi
grep -q '^POSTGRES=' "$file" || echo "backends: no PostgreSQL for the tests; its variants skip" >&2
grep -q '^REDIS=' "$file" || echo "backends: no Redis for the tests; its variants skip" >&2
exit 0
