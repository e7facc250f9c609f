#!/usr/bin/env bash
# The room list's cost on kavrel-server: ROOMS rooms registered over TLS, then N lists, N
# refreshes and N registrations, each timed on one kept-alive connection; prints the median and
# p90 in milliseconds and the size of a list. With a PostgreSQL URL the list lives in the
# database, as behind a balancer.
#
#   bench/room_list.sh [BUILD_DIR] [ROOMS] [N] [POSTGRES_URL]   # default: ./build, 200, 500, memory
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${KAVREL_BUILD_DIR:-$ROOT/build}}"
ROOMS="${2:-200}"
N="${3:-500}"
PG="${4:-}"
BIN="$BUILD/server/kavrel-server"
[ -x "$BIN" ] || { echo "room_list: build the kavrel-server target first ($BIN)" >&2; exit 1; }

WORK="$(mktemp -d)"
PID=""
cleanup() {
    [ -n "$PID" ] && kill -TERM "$PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
"$ROOT/bench/server_certs.sh" "$WORK" >/dev/null

env KAVREL_SERVER_LISTEN=127.0.0.1 KAVREL_SERVER_PORT=0 KAVREL_SERVER_TLS_CERT="$WORK/server.pem" \
    KAVREL_SERVER_TLS_KEY="$WORK/server.key" KAVREL_SERVER_API_KEY_FILE="$WORK/api.key" \
    KAVREL_SERVER_DB="$WORK/saves.db" KAVREL_SERVER_DATABASE_URL="$PG" KAVREL_SERVER_RATE_LIMIT=0 \
    KAVREL_SERVER_ROOMS_MAX=$((ROOMS + N + 10)) KAVREL_SERVER_ROOMS_PER_ADDRESS=$((ROOMS + N + 10)) \
    KAVREL_SERVER_ROOMS_TTL_SECONDS=600 "$BIN" >"$WORK/server.out" 2>"$WORK/server.log" &
PID=$!
PORT=""
for _ in $(seq 1 100); do
    line="$(head -n 1 "$WORK/server.out" 2>/dev/null || true)"
    if [[ "$line" == listening\ 127.0.0.1:* ]]; then PORT="${line##*:}"; break; fi
    sleep 0.1
done
[ -n "$PORT" ] || { echo "room_list: server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }

/usr/bin/python3 - "$PORT" "$WORK/ca.pem" "$(cat "$WORK/api.key")" "$ROOMS" "$N" "${PG:+postgresql}" <<'PY'
import http.client, json, ssl, statistics, sys, time, urllib.parse
port, ca, key, rooms, n, kind = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6] or "memory"
conn = http.client.HTTPSConnection("127.0.0.1", port, context=ssl.create_default_context(cafile=ca))
def post(fields):
    body = urllib.parse.urlencode({"apiKey": key, **fields})
    t = time.perf_counter()
    conn.request("POST", "/kavrel/rooms.php", body, {"Content-Type": "application/x-www-form-urlencoded"})
    r = conn.getresponse(); data = r.read()
    return r.status, data, (time.perf_counter() - t) * 1000
def reg(i):
    s, d, ms = post({"action": "register", "name": "room %d" % i, "port": "7777", "version": "1.0.0", "players": "1", "places": "8"})
    assert s == 200, (s, d)
    return json.loads(d), ms
entries = [reg(i)[0] for i in range(rooms)]
def report(what, times, extra=""):
    times.sort()
    print("%-9s %-10s n=%d median=%.2f ms p90=%.2f ms %s" % (kind, what, len(times), statistics.median(times), times[int(len(times) * 0.9)], extra))
lists, size = [], 0
for _ in range(n):
    s, d, ms = post({"action": "list"}); assert s == 200; lists.append(ms); size = len(d)
report("list", lists, "(%d rooms, %d bytes)" % (rooms, size))
refreshes = []
for i in range(n):
    e = entries[i % len(entries)]
    s, d, ms = post({"action": "refresh", "id": e["id"], "token": e["token"], "players": "2", "places": "8"}); assert s == 200, d
    refreshes.append(ms)
report("refresh", refreshes)
report("register", [reg(rooms + i)[1] for i in range(n)])
PY
