#!/usr/bin/env bash
# One run, side by side on loopback, as ratios:
#   fetch: kavrel-server answering the whole snapshot vs Debian's nginx serving the same bytes as
#          a static file, over plain HTTP and over TLS, on SQLite and on PostgreSQL (goal: at
#          least 50 %);
#   replicas: two servers on one PostgreSQL database, each on two CPUs of its own with a wrk of
#          its own, against one server on two CPUs (goal: at least 1.6 times the fetches);
#   store: this build vs a base build (BASE_BUILD_DIR, e.g. the commit before) at full durability,
#          on a PostgreSQL cluster with fsync on that the script starts, and on SQLite (the base
#          build runs SQLite with synchronous=NORMAL, this one with FULL; goal on PostgreSQL: 1.5
#          times the base).
#
#   bench/server_compare.sh BUILD_DIR BASE_BUILD_DIR
#
# KAVREL_BENCH_SECONDS (8 per run), KAVREL_BENCH_CONNECTIONS (16), KAVREL_BENCH_PARTS (which of
# "fetch replicas store" to run; all by default). The servers and nginx run on
# CPUs 0-3 and wrk on 4-7 when the machine has 8 or more. Each run also prints the server's CPU
# time per request, which holds on a machine whose CPUs others are using too.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NEW="${1:?usage: server_compare.sh BUILD_DIR BASE_BUILD_DIR}/server/kavrel-server"
BASE="${2:?usage: server_compare.sh BUILD_DIR BASE_BUILD_DIR}/server/kavrel-server"
SECS="${KAVREL_BENCH_SECONDS:-8}"
CONNS="${KAVREL_BENCH_CONNECTIONS:-16}"
PARTS=" ${KAVREL_BENCH_PARTS:-fetch replicas store} "
part() { [[ "$PARTS" == *" $1 "* ]]; }
for b in "$NEW" "$BASE"; do [ -x "$b" ] || { echo "server_compare: no $b" >&2; exit 1; }; done
for t in wrk nginx curl openssl; do command -v "$t" >/dev/null || { echo "server_compare: $t is not installed" >&2; exit 1; }; done

SERVE=() LOAD=() PINNED=0
if [ "$(nproc)" -ge 8 ] && command -v taskset >/dev/null; then SERVE=(taskset -c 0-3); LOAD=(taskset -c 4-7); PINNED=1; fi

WORK="$(mktemp -d)"
PG="$(mktemp -d /tmp/kavrel-bench-pg-XXXXXX)"
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    [ -f "$WORK/nginx.pid" ] && kill -QUIT "$(cat "$WORK/nginx.pid")" 2>/dev/null
    "$ROOT/scripts/pg-test-server.sh" stop "$PG" >/dev/null 2>&1 || true
    rm -rf "$WORK" "$PG"
}
trap cleanup EXIT

"$ROOT/bench/server_certs.sh" "$WORK"
"$ROOT/bench/server_snapshot.sh" 1000000 >"$WORK/snapshot.json"
chmod 0755 "$WORK"

free_port() {
    local p
    while :; do
        p=$((20000 + RANDOM % 20000))
        ss -ltn "( sport = :$p )" | grep -q ":$p" || { echo "$p"; return; }
    done
}

# nginx: the snapshot as a static file, plain and TLS, four workers like the servers' four threads.
NGX_PLAIN="$(free_port)" NGX_TLS="$(free_port)"
mkdir -p "$WORK/www" "$WORK/nginx-tmp"
cp "$WORK/snapshot.json" "$WORK/www/snapshot"
cat >"$WORK/nginx.conf" <<CONF
$([ "$(id -u)" -eq 0 ] && echo "user root;")
worker_processes 4;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $WORK/nginx-tmp; proxy_temp_path $WORK/nginx-tmp; fastcgi_temp_path $WORK/nginx-tmp;
    uwsgi_temp_path $WORK/nginx-tmp; scgi_temp_path $WORK/nginx-tmp;
    keepalive_requests 1000000;
    default_type application/octet-stream;
    sendfile on;
    server {
        listen 127.0.0.1:$NGX_PLAIN;
        listen 127.0.0.1:$NGX_TLS ssl;
        ssl_certificate $WORK/server.pem;
        ssl_certificate_key $WORK/server.key;
        root $WORK/www;
    }
}
CONF
"${SERVE[@]}" nginx -e "$WORK/nginx-error.log" -p "$WORK" -c "$WORK/nginx.conf"

KAVREL_PG_DURABLE=1 "$ROOT/scripts/pg-test-server.sh" start "$PG" >"$WORK/pg.url"
PGURL="$(cat "$WORK/pg.url")"
# The base build gets a database of its own, so it runs on the schema it makes itself.
psql "$PGURL" -qc "CREATE DATABASE kavrel_base" >/dev/null
BASE_PGURL="${PGURL/kavrel_test/kavrel_base}"

# start_server BINARY tls|plain DATABASE_URL SQLITE_FILE [CPUS]: sets URL
start_server() {
    local bin="$1" mode="$2" dburl="$3" db="$4" tls=() pin=("${SERVE[@]}")
    [ -n "${5:-}" ] && [ "$PINNED" = 1 ] && pin=(taskset -c "$5")
    [ "$mode" = tls ] && tls=(KAVREL_SERVER_TLS_CERT="$WORK/server.pem" KAVREL_SERVER_TLS_KEY="$WORK/server.key")
    local out="$WORK/server-$RANDOM.out"
    env KAVREL_SERVER_LISTEN=127.0.0.1 KAVREL_SERVER_PORT=0 "${tls[@]}" KAVREL_SERVER_PLAIN_HTTP=true \
        KAVREL_SERVER_API_KEY_FILE="$WORK/api.key" KAVREL_SERVER_DB="$db" KAVREL_SERVER_DATABASE_URL="$dburl" \
        KAVREL_SERVER_RATE_LIMIT=0 KAVREL_SERVER_NEW_COPIES_PER_HOUR=0 \
        "${pin[@]}" "$bin" >"$out" 2>>"$WORK/server.log" &
    PIDS+=($!)
    local port=""
    for _ in $(seq 1 100); do
        line="$(head -n 1 "$out" 2>/dev/null || true)"
        if [[ "$line" == listening\ 127.0.0.1:* ]]; then port="${line##*:}"; break; fi
        sleep 0.1
    done
    [ -n "$port" ] || { echo "server_compare: $bin did not start" >&2; tail -3 "$WORK/server.log" >&2; exit 1; }
    URL="$([ "$mode" = tls ] && echo https || echo http)://127.0.0.1:$port"
}
stop_servers() {
    for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    PIDS=()
}

export KAVREL_BENCH_DIR="$ROOT/bench" KAVREL_BENCH_KEY_FILE="$WORK/api.key" KAVREL_BENCH_DOC="$WORK/snapshot.json"
export KAVREL_BENCH_USER="bench-$$"
seed() {
    curl -sS -k -F "apiKey=$(cat "$WORK/api.key")" -F putFile=kavrelData.txt -F timestamp=1000000 \
        -F "user=$KAVREL_BENCH_USER" -F "data=@$WORK/snapshot.json;filename=data.dat;type=multipart/form-data" \
        -o /dev/null -w '%{http_code}' "$URL/kavrel/ES3Cloud.php" | grep -q 200 || { echo "server_compare: seeding failed" >&2; exit 1; }
}
# rps NAME FILE: the wrk requests/s, and a summary line
rps() { awk '/Requests\/sec/ { print $2 }' "$2"; }
line() {
    awk -v name="$1" '/Requests\/sec/ { r = $2 } /^ +50%/ { p50 = $2 } /^ +99%/ { p99 = $2 }
        /^answers:/ { $1 = ""; a = $0 } /Non-2xx/ { e = " non-2xx " $NF }
        END { printf "  %-28s %9s req/s  p50 %8s  p99 %8s %s%s\n", name, r, p50, p99, a, e }' "$2"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# On a shared machine the serving CPUs may not be ours alone; CPU time per request, from
# /proc, does not depend on that. cpu_ticks PID...: user+system ticks of all their threads.
cpu_ticks() {
    local t=0 task f
    for p in "$@"; do
        for task in /proc/"$p"/task/*; do
            read -r -a f <"$task/stat" || continue
            t=$((t + f[13] + f[14]))
        done
    done
    echo "$t"
}
# measured NAME PIDS...: runs the rest of the wrk command line, keeping CPU us per request in NAME.cpu
measured() {
    local name="$1" pids="$2" a b dba dbb
    shift 2
    a="$(cpu_ticks $pids)" dba="$(cpu_ticks $(db_pids))"
    "$@" >"$WORK/$name.txt"
    b="$(cpu_ticks $pids)" dbb="$(cpu_ticks $(db_pids))"
    awk -v t="$((b - a))" -v hz="$(getconf CLK_TCK)" '/requests in/ { n = $1 }
        END { printf "%.1f", t / hz * 1e6 / n }' "$WORK/$name.txt" >"$WORK/$name.cpu"
    awk -v t="$((dbb - dba))" -v hz="$(getconf CLK_TCK)" '/requests in/ { n = $1 }
        END { printf "%.1f", t / hz * 1e6 / n }' "$WORK/$name.txt" >"$WORK/$name.dbcpu"
}
# The PostgreSQL cluster's processes (its server and every backend and helper of it).
db_pids() {
    local pm
    pm="$(head -n 1 "$PG/pgdata/postmaster.pid" 2>/dev/null)" || return 0
    echo "$pm $(pgrep -P "$pm" | tr '\n' ' ')"
}
cpu_line() {
    echo "    CPU per request: $(cat "$WORK/$1.cpu") us, PostgreSQL's $(cat "$WORK/$1.dbcpu") us"
}
WRK=("${LOAD[@]}" wrk -t4 -c"$CONNS" -d"${SECS}s" --latency)
STORE_WRK=("${LOAD[@]}" wrk -t"$CONNS" -c"$CONNS" -d"${SECS}s" --latency -s "$ROOT/bench/server_wrk_store.lua")

echo "server_compare: $(wc -c <"$WORK/snapshot.json") byte snapshot, $CONNS connections, ${SECS}s per run," \
    "serving on ${SERVE[*]:-all CPUs}"
if part fetch; then
echo "fetch"
NGX_PIDS="$(cat "$WORK/nginx.pid") $(pgrep -P "$(cat "$WORK/nginx.pid")" | tr '\n' ' ')"
measured ngx-plain "$NGX_PIDS" "${WRK[@]}" "http://127.0.0.1:$NGX_PLAIN/snapshot"
measured ngx-tls "$NGX_PIDS" "${WRK[@]}" "https://127.0.0.1:$NGX_TLS/snapshot"
# check_fetch: the answer at URL is the whole snapshot
check_fetch() {
    local got
    got="$(curl -sS -k -F "apiKey=$(cat "$WORK/api.key")" -F getFile=kavrelData.txt -F timestamp=0 \
        -F "user=$KAVREL_BENCH_USER" "$URL/kavrel/ES3Cloud.php" | cmp - "$WORK/snapshot.json" && echo same)"
    [ "$got" = same ] || { echo "server_compare: fetch does not answer the snapshot" >&2; exit 1; }
}
for db in sqlite postgresql; do
    dburl=""
    [ "$db" = postgresql ] && dburl="$PGURL"
    for mode in plain tls; do
        start_server "$NEW" "$mode" "$dburl" "$WORK/fetch-$mode.db"
        seed
        # The answer is the whole snapshot; wrk then runs without handing bodies to Lua, as for nginx.
        check_fetch
        KAVREL_BENCH_LEAN=1 measured "fetch-$db-$mode" "${PIDS[*]}" "${WRK[@]}" -s "$ROOT/bench/server_wrk_fetch.lua" "$URL"
        stop_servers
    done
done
for t in ngx-plain fetch-sqlite-plain fetch-postgresql-plain ngx-tls fetch-sqlite-tls fetch-postgresql-tls; do
    case "$t" in ngx-plain) n="nginx static, plain" ;; ngx-tls) n="nginx static, TLS" ;;
        fetch-*) n="kavrel-server $(echo "$t" | cut -d- -f2), $(echo "$t" | cut -d- -f3)" ;; esac
    line "$n" "$WORK/$t.txt"
    cpu_line "$t"
done
for db in sqlite postgresql; do
    echo "  $db: ratio plain $(ratio "$(rps x "$WORK/fetch-$db-plain.txt")" "$(rps x "$WORK/ngx-plain.txt")")" \
        "  ratio TLS $(ratio "$(rps x "$WORK/fetch-$db-tls.txt")" "$(rps x "$WORK/ngx-tls.txt")")   (goal >= 0.50)"
    echo "    per CPU second: plain $(ratio "$(cat "$WORK/ngx-plain.cpu")" "$(cat "$WORK/fetch-$db-plain.cpu")")" \
        "  TLS $(ratio "$(cat "$WORK/ngx-tls.cpu")" "$(cat "$WORK/fetch-$db-tls.cpu")")"
done

fi
if part replicas; then
# Replicas: one server on CPUs 0-1 loaded by a wrk on 4-5, then two on 0-1 and 2-3, each loaded
# by a wrk of its own (4-5, 6-7) at the same time, all on one PostgreSQL database, over TLS.
echo "replicas (PostgreSQL, TLS fetch, each server on 2 CPUs with its own wrk)"
pinned() { [ "$PINNED" = 1 ] && echo taskset -c "$1"; }
REPLICA_WRK=(wrk -t2 -c"$CONNS" -d"${SECS}s" --latency -s "$ROOT/bench/server_wrk_fetch.lua")
start_server "$NEW" tls "$PGURL" "$WORK/replica-1.db" 0-1
seed
check_fetch
KAVREL_BENCH_LEAN=1 measured replicas-one "${PIDS[*]}" $(pinned 4-5) "${REPLICA_WRK[@]}" "$URL"
stop_servers
start_server "$NEW" tls "$PGURL" "$WORK/replica-1.db" 0-1
URL_A="$URL"
start_server "$NEW" tls "$PGURL" "$WORK/replica-2.db" 2-3
URL_B="$URL"
check_fetch
URL="$URL_A" check_fetch
TICKS_BEFORE="$(cpu_ticks ${PIDS[*]})"
KAVREL_BENCH_LEAN=1 $(pinned 4-5) "${REPLICA_WRK[@]}" "$URL_A" >"$WORK/replicas-a.txt" &
WRK_A=$!
KAVREL_BENCH_LEAN=1 $(pinned 6-7) "${REPLICA_WRK[@]}" "$URL_B" >"$WORK/replicas-b.txt"
wait "$WRK_A"
TICKS_AFTER="$(cpu_ticks ${PIDS[*]})"
stop_servers
line "one server" "$WORK/replicas-one.txt"
cpu_line replicas-one
line "two servers, first" "$WORK/replicas-a.txt"
line "two servers, second" "$WORK/replicas-b.txt"
TWO="$(awk '/Requests\/sec/ { s += $2 } END { printf "%.2f", s }' "$WORK/replicas-a.txt" "$WORK/replicas-b.txt")"
awk -v t="$((TICKS_AFTER - TICKS_BEFORE))" -v hz="$(getconf CLK_TCK)" '/requests in/ { n += $1 }
    END { printf "%.1f", t / hz * 1e6 / n }' "$WORK/replicas-a.txt" "$WORK/replicas-b.txt" >"$WORK/replicas-two.cpu"
echo "    CPU per request, two servers: $(cat "$WORK/replicas-two.cpu") us"
echo "  two servers together $TWO req/s   ratio $(ratio "$TWO" "$(rps x "$WORK/replicas-one.txt")")   (goal >= 1.60)"
# On CPUs others use too, the servers may not have had theirs to themselves; two servers that
# each cost what one does per request serve twice as much on twice the CPUs.
echo "    per CPU second: $(ratio "$(cat "$WORK/replicas-one.cpu")" "$(cat "$WORK/replicas-two.cpu")") of one server's"

fi
if part store; then
echo "store (TLS, every request a newer version)"
for db in postgresql sqlite; do
    for build in base new; do
        bin="$NEW"
        [ "$build" = base ] && bin="$BASE"
        dburl=""
        [ "$db" = postgresql ] && dburl="$PGURL"
        [ "$db" = postgresql ] && [ "$build" = base ] && dburl="$BASE_PGURL"
        start_server "$bin" tls "$dburl" "$WORK/store-$build.db"
        # One store first, so the run starts with the server settled in.
        seed
        measured "store-$db-$build" "${PIDS[*]}" "${STORE_WRK[@]}" "$URL"
        stop_servers
    done
    line "$db, base build" "$WORK/store-$db-base.txt"
    cpu_line "store-$db-base"
    line "$db, this build" "$WORK/store-$db-new.txt"
    cpu_line "store-$db-new"
    echo "  ratio $(ratio "$(rps x "$WORK/store-$db-new.txt")" "$(rps x "$WORK/store-$db-base.txt")")" \
        "$([ "$db" = postgresql ] && echo "  (fsync on; goal >= 1.50)" || echo "  (base: synchronous=NORMAL, this: FULL)")"
done
fi
