# shellcheck shell=bash
# Servers on loopback for the test and load scripts (sourced): a free port, waiting on a condition or
# for an HTTP answer. The sourcing script sets NAME, the prefix of its messages.

# A loopback port nothing listens on, below the kernel's ephemeral range: a port inside it can be taken
# at any moment by another process's outgoing connection.
free_port() {
    local port low
    low=$(awk '{print $1}' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
    ((low > 12000)) || low=32768
    for _ in $(seq 50); do
        port=$((10000 + RANDOM % (low - 10000)))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || {
            echo "$port"
            return
        }
    done
    echo "$NAME: no free port" >&2
    exit 2
}

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds, false once SECONDS have passed.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

answers_http() { curl -s -o /dev/null --max-time 1 "$1"; }
# wait_http URL [SECONDS]: true once URL answers (10 s by default).
wait_http() { wait_until "${2:-10}" answers_http "$1"; }
