#!/usr/bin/env bash
# Measures the studio service on loopback over TLS with wrk: fetch (the service holds a newer
# copy, so every answer is a whole 47-car snapshot) and store (every request a newer version).
#
#   bench/server_wrk.sh [BUILD_DIR]    # default: $KAVREL_BUILD_DIR or ./build
#
# KAVREL_BENCH_SECONDS (10), KAVREL_BENCH_THREADS (4), KAVREL_BENCH_CONNECTIONS (4, per run; the
# store run uses one connection per thread), KAVREL_BENCH_DATABASE_URL (PostgreSQL instead of SQLite).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${KAVREL_BUILD_DIR:-$ROOT/build}}"
BIN="$BUILD/server/kavrel-server"
SECONDS_EACH="${KAVREL_BENCH_SECONDS:-10}"
THREADS="${KAVREL_BENCH_THREADS:-4}"
CONNS="${KAVREL_BENCH_CONNECTIONS:-4}"
[ -x "$BIN" ] || { echo "server_wrk: build the kavrel-server target first ($BIN)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "server_wrk: wrk is not installed" >&2; exit 1; }
command -v curl >/dev/null || { echo "server_wrk: curl is not installed" >&2; exit 1; }

WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# A throwaway CA, certificate and key; the server and the seeding curl trust only them.
"$ROOT/bench/server_certs.sh" "$WORK"
"$ROOT/bench/server_snapshot.sh" 1000000 >"$WORK/snapshot.json"

env KAVREL_SERVER_LISTEN=127.0.0.1 KAVREL_SERVER_PORT=0 KAVREL_SERVER_TLS_CERT="$WORK/server.pem" \
    KAVREL_SERVER_TLS_KEY="$WORK/server.key" KAVREL_SERVER_API_KEY_FILE="$WORK/api.key" \
    KAVREL_SERVER_DB="$WORK/saves.db" KAVREL_SERVER_DATABASE_URL="${KAVREL_BENCH_DATABASE_URL:-}" \
    "$BIN" >"$WORK/server.out" 2>"$WORK/server.log" &
SERVER_PID=$!
PORT=""
for _ in $(seq 1 100); do
    line="$(head -n 1 "$WORK/server.out" 2>/dev/null || true)"
    if [[ "$line" == listening\ 127.0.0.1:* ]]; then PORT="${line##*:}"; break; fi
    sleep 0.1
done
[ -n "$PORT" ] || { echo "server_wrk: server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }
URL="https://127.0.0.1:$PORT"

export KAVREL_BENCH_DIR="$ROOT/bench" KAVREL_BENCH_KEY_FILE="$WORK/api.key" KAVREL_BENCH_DOC="$WORK/snapshot.json"
export KAVREL_BENCH_USER="bench-$$"

# Seed the copy the fetch run reads; its version is far above the 0 the fetches send.
seeded="$(curl -sS --cacert "$WORK/ca.pem" -F "apiKey=$(cat "$WORK/api.key")" -F putFile=kavrelData.txt \
    -F timestamp=1000000 -F "user=$KAVREL_BENCH_USER" -F nickname=Kavrel_Player \
    -F "data=@$WORK/snapshot.json;filename=data.dat;type=multipart/form-data" \
    -w '%{http_code}' "$URL/kavrel/ES3Cloud.php")"
[ "$seeded" = 200 ] || { echo "server_wrk: seeding store failed ($seeded)" >&2; exit 1; }

summarise() {
    local name="$1" file="$2"
    awk -v name="$name" '
        /Requests\/sec/ { rps = $2 }
        /^ +50%/ { p50 = $2 } /^ +90%/ { p90 = $2 } /^ +99%/ { p99 = $2 }
        /^answers:/ { $1 = ""; answers = $0 }
        END { printf "%-6s %10s req/s   p50 %8s   p90 %8s   p99 %8s  %s\n", name, rps, p50, p90, p99, answers }
    ' "$file"
}

echo "kavrel-server bench: $(wc -c <"$WORK/snapshot.json") byte snapshot, ${SECONDS_EACH}s each, $THREADS threads," \
    "storage $(grep -o '"storage":"[a-z]*"' "$WORK/server.log" | head -n 1 | cut -d'"' -f4), TLS on loopback"
wrk -t"$THREADS" -c"$CONNS" -d"${SECONDS_EACH}s" --latency -s "$ROOT/bench/server_wrk_fetch.lua" "$URL" \
    >"$WORK/fetch.txt"
wrk -t"$THREADS" -c"$THREADS" -d"${SECONDS_EACH}s" --latency -s "$ROOT/bench/server_wrk_store.lua" "$URL" \
    >"$WORK/store.txt"
if [ -n "${KAVREL_BENCH_VERBOSE:-}" ]; then cat "$WORK/fetch.txt" "$WORK/store.txt"; fi
summarise fetch "$WORK/fetch.txt"
summarise store "$WORK/store.txt"
