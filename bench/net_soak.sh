#!/usr/bin/env bash
# Soak: a dedicated host and 7 players on loopback, every player through kavrel-net-relay
# (100 ms, 20 ms of jitter, 5 % dropped) and driven by the computer, for SECONDS (default 600);
# checks for crashes, lost slots and desyncs, and prints the bandwidth and the host's figures.
# Not part of the test suite; the checks and figures are described in net_soak.py.
# Usage: bench/net_soak.sh [SECONDS] [BUILD_DIR] [--interval S] [--delay MS] [--jitter MS] [--drop SHARE]
# Needs the kavrel and kavrel-net-relay targets built.
set -euo pipefail
exec python3 "$(dirname "$0")/net_soak.py" "$@"
