#!/usr/bin/env bash
# The garage's map download against curl, in one run, from the same kavrel-server over TLS on
# loopback: a signed bundle of the second city padded to SIZE_MB (default 64), fetched by curl
# (to /dev/null) and by the game's downloader with its check before the rename (bench_maps).
#   bench/map_download.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SIZE_MB="${2:-64}"
WORK="$(mktemp -d /tmp/kavrel-map-bench.XXXXXX)"
trap 'kill "${PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT

# The map folder, padded with a file of noise so the transfer, not the start-up, is measured.
mkdir -p "$WORK/map/scenes" "$WORK/maps"
cp "$ROOT/data/bundles/map1v8/bundle.json" "$WORK/map/"
cp "$ROOT/data/bundles/map1v8/scenes/map1v8.json" "$WORK/map/scenes/"
head -c "$((SIZE_MB * 1000000))" /dev/urandom >"$WORK/map/padding.bin"
"$BUILD/kavrel-pack-bundle" --make-key "$WORK/key.pem" >"$WORK/key.pub"
"$BUILD/kavrel-pack-bundle" --key "$WORK/key.pem" "$WORK/map" "$WORK/maps/map1v8" >&2

# A certificate for 127.0.0.1 from a throwaway CA.
"$ROOT/bench/server_certs.sh" "$WORK" >&2
KAVREL_SERVER_PORT=0 KAVREL_SERVER_API_KEY=bench KAVREL_SERVER_DB="$WORK/s.db" \
    KAVREL_SERVER_TLS_CERT="$WORK/server.pem" KAVREL_SERVER_TLS_KEY="$WORK/server.key" \
    KAVREL_SERVER_MAPS_DIR="$WORK/maps" KAVREL_SERVER_RATE_LIMIT=0 \
    "$BUILD/server/kavrel-server" >"$WORK/out" 2>"$WORK/log" &
PID=$!
for _ in $(seq 1 100); do grep -q listening "$WORK/out" 2>/dev/null && break; sleep 0.05; done
URL="https://127.0.0.1:$(sed -n 's/.*://p' "$WORK/out" | head -1)/kavrel/maps/map1v8"
BYTES=$(stat -c %s "$WORK/maps/map1v8")
echo "bundle: $BYTES bytes"

start=$(date +%s.%N)
for _ in 1 2 3 4 5; do curl -sS --cacert "$WORK/ca.pem" -o /dev/null "$URL"; done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v b="$BYTES" 'BEGIN { t = (e - s) / 5; printf "curl: %.1f ms a download, %.0f MB/s\n", t * 1000, b / t / 1e6 }'

KAVREL_BENCH_MAP_URL="$URL" KAVREL_BENCH_MAP_KEY="$(cat "$WORK/key.pub")" KAVREL_CA_FILE="$WORK/ca.pem" \
    "$BUILD/bench/bench_maps" --benchmark_filter=DownloadAndCheck
