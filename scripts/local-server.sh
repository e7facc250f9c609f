#!/usr/bin/env bash
# Runs the studio service on this machine for the game:
#
#   eval "$(scripts/local-server.sh [start] [DIR])"   # starts it, or finds it running
#   scripts/local-server.sh stop [DIR]
#
# DIR (default ~/.local/share/kavrel/server) gets, once: a local CA, a certificate for
# 127.0.0.1/localhost signed by it, a random API key (mode 0600) and the SQLite save file. The
# server listens on loopback only. stdout carries just the settings the game reads:
#   KAVREL_SERVICE_URL=https://127.0.0.1:PORT
#   KAVREL_CA_FILE=DIR/ca.pem
#   KAVREL_API_KEY_FILE=DIR/api.key
#   KAVREL_BUNDLE_PUBLIC_KEY=...        (only when the build signed its map bundles with a
#                                        throwaway key of its own, which the game must then trust)
# It serves the map bundles the build packed (BUILD/bundles). Other settings: KAVREL_SERVER_BIN (the binary; default BUILD/server/kavrel-server with BUILD
# from KAVREL_BUILD_DIR or ./build), KAVREL_LOCAL_SERVER_PORT (default 0: any free port).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd=start
case "${1:-}" in
start | stop) cmd="$1"; shift ;;
esac
DIR="${1:-${XDG_DATA_HOME:-$HOME/.local/share}/kavrel/server}"
BUILD="${KAVREL_BUILD_DIR:-$ROOT/build}"
BIN="${KAVREL_SERVER_BIN:-$BUILD/server/kavrel-server}"
PORT_WANTED="${KAVREL_LOCAL_SERVER_PORT:-0}"

say() { echo "local-server: $*" >&2; }

mkdir -p "$DIR"
chmod 0700 "$DIR"
DIR="$(cd "$DIR" && pwd)"
PIDFILE="$DIR/server.pid"
PORTFILE="$DIR/server.port"

# The recorded server, when it is still ours and alive.
running_pid() {
    [ -f "$PIDFILE" ] || return 1
    local pid
    pid="$(cat "$PIDFILE")"
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "kavrel-server" || return 1
    echo "$pid"
}

print_settings() {
    echo "KAVREL_SERVICE_URL=https://127.0.0.1:$(cat "$PORTFILE")"
    echo "KAVREL_CA_FILE=$DIR/ca.pem"
    echo "KAVREL_API_KEY_FILE=$DIR/api.key"
    if [ -s "$BUILD/bundle-signing-dev.pub" ]; then
        echo "KAVREL_BUNDLE_PUBLIC_KEY=$(cat "$BUILD/bundle-signing-dev.pub")"
    fi
}

if [ "$cmd" = stop ]; then
    if pid="$(running_pid)"; then
        kill -TERM "$pid"
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        say "stopped ($pid)"
    fi
    rm -f "$PIDFILE" "$PORTFILE"
    exit 0
fi

if running_pid >/dev/null && [ -f "$PORTFILE" ]; then
    print_settings
    exit 0
fi

[ -x "$BIN" ] || { say "no server binary at $BIN (build the kavrel-server target or set KAVREL_SERVER_BIN)"; exit 1; }

umask 077
# Certificates: made once, kept for later runs so the game's CA file stays valid.
if [ ! -f "$DIR/ca.pem" ] || [ ! -f "$DIR/ca.key" ]; then
    cat >"$DIR/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
x509_extensions = ext
prompt = no
[dn]
CN = Kavrel local CA
[ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
    openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
        -config "$DIR/ca.cnf" -keyout "$DIR/ca.key" -out "$DIR/ca.pem" 2>/dev/null
    rm -f "$DIR/server.pem" "$DIR/server.key"
    say "made a local CA in $DIR/ca.pem"
fi
if [ ! -f "$DIR/server.pem" ] || [ ! -f "$DIR/server.key" ]; then
    cat >"$DIR/server.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = 127.0.0.1
[ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
authorityKeyIdentifier = keyid
CNF
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -config "$DIR/server.cnf" \
        -keyout "$DIR/server.key" -out "$DIR/server.csr" 2>/dev/null
    openssl x509 -req -in "$DIR/server.csr" -CA "$DIR/ca.pem" -CAkey "$DIR/ca.key" -CAcreateserial \
        -days 825 -extfile "$DIR/server.cnf" -extensions ext -out "$DIR/server.pem" 2>/dev/null
    rm -f "$DIR/server.csr"
fi
if [ ! -s "$DIR/api.key" ]; then
    openssl rand -hex 32 >"$DIR/api.key"
fi
chmod 0600 "$DIR/api.key" "$DIR/ca.key" "$DIR/server.key"
chmod 0644 "$DIR/ca.pem"

cat >"$DIR/server.conf" <<CONF
# Written by scripts/local-server.sh; the environment's KAVREL_SERVER_* still override it.
listen = 127.0.0.1
port = $PORT_WANTED
tls_cert = $DIR/server.pem
tls_key = $DIR/server.key
api_key_file = $DIR/api.key
db = $DIR/saves.db
maps_dir = $BUILD/bundles
CONF

rm -f "$DIR/server.out"
nohup "$BIN" --config "$DIR/server.conf" </dev/null >"$DIR/server.out" 2>>"$DIR/server.log" &
pid=$!
echo "$pid" >"$PIDFILE"

# The server's first stdout line names the port it took.
port=""
for _ in $(seq 1 100); do
    if line="$(head -n 1 "$DIR/server.out" 2>/dev/null)" && [[ "$line" == listening\ 127.0.0.1:* ]]; then
        port="${line##*:}"
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    say "the server did not start; the end of $DIR/server.log:"
    tail -n 5 "$DIR/server.log" >&2 || true
    kill "$pid" 2>/dev/null || true
    rm -f "$PIDFILE"
    exit 1
fi
echo "$port" >"$PORTFILE"
say "kavrel-server $pid on 127.0.0.1:$port, log in $DIR/server.log"
print_settings
