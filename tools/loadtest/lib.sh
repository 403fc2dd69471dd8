# shellcheck shell=bash
# Shared by the load scripts (sourced after they set NAME, the prefix of their messages): the tools'
# paths, free ports and waiting (scripts/loopback.sh), nginx in the script's temporary folder, and
# wrk's latency figures.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/loopback.sh
source "$ROOT/scripts/loopback.sh"

die() {
    echo "$NAME: $*" >&2
    exit 2
}

# find_tool NAME DIR...: the first executable called NAME below the folders.
find_tool() {
    local name=$1
    shift
    find "$@" -name "$name" -type f -perm -u+x 2>/dev/null | head -n1
}
need_tools() {
    [[ -x "$LOADTEST" ]] || die "oc-loadtest not found (set LOADTEST or BUILD)"
    [[ -x "$SERVER" ]] || die "opencity-server not found (set SERVER or BUILD)"
}

# write_nginx_conf DIR WORKER_CONNECTIONS < LINES: DIR/nginx.conf for nginx in the foreground with its
# files in DIR/nginx; the lines read are the http block's own (upstreams, servers).
write_nginx_conf() {
    local dir=$1
    mkdir -p "$dir/nginx"
    {
        cat <<CONF
worker_processes 2;
daemon off;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log warn;
events { worker_connections $2; }
http {
    access_log off;
    client_body_temp_path $dir/nginx/body;
    proxy_temp_path $dir/nginx/proxy;
    fastcgi_temp_path $dir/nginx/fastcgi;
    uwsgi_temp_path $dir/nginx/uwsgi;
    scgi_temp_path $dir/nginx/scgi;
    keepalive_requests 100000;
CONF
        cat
        echo "}"
    } >"$dir/nginx.conf"
}

# start_static_nginx DIR PORT CORES: nginx on those cores answering every request for /room.txt, POSTs
# too, with DIR/room.txt as a static file; sets NGINX_PID. The caller waits for it to answer.
start_static_nginx() {
    local dir=$1
    mkdir -p "$dir/www"
    cp "$dir/room.txt" "$dir/www/room.txt"
    chmod 644 "$dir/www/room.txt"
    write_nginx_conf "$dir" 4096 <<CONF
    server {
        listen 127.0.0.1:$2;
        root $dir/www;
        default_type text/plain;
        location = /room.txt { error_page 405 =200 \$uri; }
    }
CONF
    taskset -c "$3" "$NGINX" -p "$dir/nginx" -c "$dir/nginx.conf" 2>"$dir/nginx.log" &
    NGINX_PID=$!
}

# wrk's latency ("850.00us", "1.20ms", "2.01s") on standard input, in milliseconds.
to_ms() {
    awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; printf "%.2f", v}'
}
