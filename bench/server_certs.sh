#!/usr/bin/env bash
# Makes a throwaway CA, a certificate for 127.0.0.1 signed by it and a random API key in DIR
# (ca.pem, server.pem, server.key, api.key): the benchmarks' servers and clients trust only them.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
DIR="$1"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=bench-ca \
    -keyout "$DIR/ca.key" -out "$DIR/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 \
    -keyout "$DIR/server.key" -out "$DIR/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$DIR/ext.cnf"
openssl x509 -req -in "$DIR/server.csr" -CA "$DIR/ca.pem" -CAkey "$DIR/ca.key" -CAcreateserial -days 1 \
    -extfile "$DIR/ext.cnf" -out "$DIR/server.pem" 2>/dev/null
openssl rand -hex 32 >"$DIR/api.key"
chmod 0600 "$DIR/api.key"
