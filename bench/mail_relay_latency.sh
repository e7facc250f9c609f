#!/usr/bin/env bash
# The support-mail relay's added latency: N messages sent straight to a local SMTP server
# (aiosmtpd, STARTTLS) with curl, then N through kavrel-server's /Emailer.php over TLS, which
# sends each one to the same SMTP server; prints the median and p90 of each and the difference.
#
#   bench/mail_relay_latency.sh [BUILD_DIR] [N]    # default: $KAVREL_BUILD_DIR or ./build, 50
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${KAVREL_BUILD_DIR:-$ROOT/build}}"
N="${2:-50}"
BIN="$BUILD/server/kavrel-server"
[ -x "$BIN" ] || { echo "mail_relay_latency: build the kavrel-server target first ($BIN)" >&2; exit 1; }
/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || { echo "mail_relay_latency: python3-aiosmtpd is not installed" >&2; exit 1; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
"$ROOT/bench/server_certs.sh" "$WORK" >/dev/null

cat >"$WORK/smtp.py" <<'PY'
import ssl, sys, socket, time
from aiosmtpd.controller import Controller
class Drop:
    async def handle_DATA(self, server, session, envelope):
        return '250 OK'
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s = socket.socket(); s.bind(('127.0.0.1', 0)); port = s.getsockname()[1]; s.close()
Controller(Drop(), hostname='127.0.0.1', port=port, tls_context=ctx, require_starttls=True).start()
print(port, flush=True)
while True: time.sleep(3600)
PY
/usr/bin/python3 "$WORK/smtp.py" "$WORK/server.pem" "$WORK/server.key" >"$WORK/smtp.port" &
PIDS+=($!)
for _ in $(seq 1 100); do [ -s "$WORK/smtp.port" ] && break; sleep 0.1; done
SMTP_PORT="$(head -n 1 "$WORK/smtp.port")"

env KAVREL_SERVER_LISTEN=127.0.0.1 KAVREL_SERVER_PORT=0 KAVREL_SERVER_TLS_CERT="$WORK/server.pem" \
    KAVREL_SERVER_TLS_KEY="$WORK/server.key" KAVREL_SERVER_API_KEY_FILE="$WORK/api.key" \
    KAVREL_SERVER_DB="$WORK/saves.db" KAVREL_SERVER_SMTP_URL="smtp://127.0.0.1:$SMTP_PORT" \
    KAVREL_SERVER_SMTP_CA_FILE="$WORK/ca.pem" KAVREL_SERVER_MAIL_FROM=game@kavrel.test \
    KAVREL_SERVER_SUPPORT_MAILBOX=support@kavrel.test KAVREL_SERVER_MAIL_PER_HOUR=1000000 \
    KAVREL_SERVER_RATE_LIMIT=0 "$BIN" >"$WORK/server.out" 2>"$WORK/server.log" &
PIDS+=($!)
PORT=""
for _ in $(seq 1 100); do
    line="$(head -n 1 "$WORK/server.out" 2>/dev/null || true)"
    if [[ "$line" == listening\ 127.0.0.1:* ]]; then PORT="${line##*:}"; break; fi
    sleep 0.1
done
[ -n "$PORT" ] || { echo "mail_relay_latency: server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }

printf 'Subject: Email Title\r\n\r\nHello support\r\n' >"$WORK/mail.txt"
for i in $(seq 1 "$N"); do
    curl -sS -o /dev/null -w '%{time_total}\n' --ssl-reqd --cacert "$WORK/ca.pem" \
        --mail-from game@kavrel.test --mail-rcpt support@kavrel.test -T "$WORK/mail.txt" \
        "smtp://127.0.0.1:$SMTP_PORT"
done >"$WORK/direct.txt"
for i in $(seq 1 "$N"); do
    curl -sS -o /dev/null -w '%{time_total}\n' --cacert "$WORK/ca.pem" \
        --data "name=It%27s+me%21&fromEmail=p%40example.com&toEmail=x&message=Hello+support" \
        "https://127.0.0.1:$PORT/Emailer.php"
done >"$WORK/relay.txt"

stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.1f %.1f", v[int(NR * 0.5 + 0.5)] * 1000, v[int(NR * 0.9 + 0.5)] * 1000 }'; }
read -r d50 d90 <<<"$(stats "$WORK/direct.txt")"
read -r r50 r90 <<<"$(stats "$WORK/relay.txt")"
echo "support mail, $N messages each, loopback (each curl its own connection and handshakes):"
echo "  straight to SMTP (STARTTLS)      p50 ${d50} ms   p90 ${d90} ms"
echo "  through /Emailer.php (TLS+SMTP)  p50 ${r50} ms   p90 ${r90} ms"
awk -v a="$r50" -v b="$d50" 'BEGIN { printf "  added by the relay (p50)        %.1f ms\n", a - b }'
