#!/usr/bin/env bash
# Gift code reads per second on loopback over TLS with wrk, 100 connections by default:
#   used      a single-use code claimed already (every read is a lookup that answers used = 1)
#   unlimited an unlimited code (every read pays, so each is a claim written to the database)
#   unknown   a code that does not exist (the wrong-code limit is lifted for the run)
#
#   bench/gift_wrk.sh [BUILD_DIR]    # default: $KAVREL_BUILD_DIR or ./build
#
# KAVREL_BENCH_SECONDS (10), KAVREL_BENCH_THREADS (4), KAVREL_BENCH_CONNECTIONS (100),
# KAVREL_BENCH_DATABASE_URL (PostgreSQL instead of SQLite).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${KAVREL_BUILD_DIR:-$ROOT/build}}"
BIN="$BUILD/server/kavrel-server"
SECONDS_EACH="${KAVREL_BENCH_SECONDS:-10}"
THREADS="${KAVREL_BENCH_THREADS:-4}"
CONNS="${KAVREL_BENCH_CONNECTIONS:-100}"
[ -x "$BIN" ] || { echo "gift_wrk: build the kavrel-server target first ($BIN)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "gift_wrk: wrk is not installed" >&2; exit 1; }
command -v curl >/dev/null || { echo "gift_wrk: curl is not installed" >&2; exit 1; }

WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

"$ROOT/bench/server_certs.sh" "$WORK"
SETTINGS=(KAVREL_SERVER_LISTEN=127.0.0.1 KAVREL_SERVER_PORT=0 KAVREL_SERVER_TLS_CERT="$WORK/server.pem"
    KAVREL_SERVER_TLS_KEY="$WORK/server.key" KAVREL_SERVER_API_KEY_FILE="$WORK/api.key"
    KAVREL_SERVER_DB="$WORK/saves.db" KAVREL_SERVER_DATABASE_URL="${KAVREL_BENCH_DATABASE_URL:-}"
    KAVREL_SERVER_RATE_LIMIT=0 KAVREL_SERVER_GIFT_WRONG_BURST=1000000000)
gift() { env "${SETTINGS[@]}" "$BIN" gift "$@" >/dev/null; }

# Codes of their own each run: a PostgreSQL database outlives it.
RUN="B$$-$(date +%s)"
gift add "$RUN-USED" --coins 10
gift add "$RUN-OPEN" --coins 10 --unlimited

env "${SETTINGS[@]}" "$BIN" >"$WORK/server.out" 2>"$WORK/server.log" &
SERVER_PID=$!
PORT=""
for _ in $(seq 1 100); do
    line="$(head -n 1 "$WORK/server.out" 2>/dev/null || true)"
    if [[ "$line" == listening\ 127.0.0.1:* ]]; then PORT="${line##*:}"; break; fi
    sleep 0.1
done
[ -n "$PORT" ] || { echo "gift_wrk: server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }
URL="https://127.0.0.1:$PORT"
# The single-use code is claimed once before the run.
curl -sS --cacert "$WORK/ca.pem" --data "apiKey=$(cat "$WORK/api.key")&readGift=$RUN-USED" \
    "$URL/kavrel/gifts.php" >/dev/null

export KAVREL_BENCH_DIR="$ROOT/bench" KAVREL_BENCH_KEY_FILE="$WORK/api.key"
summarise() {
    awk -v name="$1" '
        /Requests\/sec/ { rps = $2 }
        /^ +50%/ { p50 = $2 } /^ +99%/ { p99 = $2 }
        /^answers:/ { $1 = ""; answers = $0 }
        END { printf "%-9s %10s req/s   p50 %8s   p99 %8s  %s\n", name, rps, p50, p99, answers }
    ' "$2"
}
echo "gift reads: $CONNS connections, $THREADS wrk threads, ${SECONDS_EACH}s each," \
    "storage $(grep -o '"storage":"[a-z]*"' "$WORK/server.log" | head -n 1 | cut -d'"' -f4), TLS on loopback"
for kind in used unlimited unknown; do
    case $kind in
        used) code="$RUN-USED" ;;
        unlimited) code="$RUN-OPEN" ;;
        unknown) code="$RUN-NONE" ;;
    esac
    KAVREL_BENCH_GIFT="$code" wrk -t"$THREADS" -c"$CONNS" -d"${SECONDS_EACH}s" --latency \
        -s "$ROOT/bench/gift_wrk_read.lua" "$URL" >"$WORK/$kind.txt"
    summarise "$kind" "$WORK/$kind.txt"
done
