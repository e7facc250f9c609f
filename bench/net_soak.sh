#!/usr/bin/env bash
# Soak: a dedicated host, 7 dressed players and 2 computer drivers on loopback, every player
# through kavrel-net-relay (100 ms, 20 ms of jitter, 5 % dropped) and driven by the computer,
# the host stalled 0.6 s at the scene switch, for SECONDS (default 600); checks for crashes, lost
# slots, desyncs, cars at the origin, out of the world or frozen, and prints the bandwidth and
# the host's figures. The suite runs 20 s of it (NetSoakShort); the checks are in net_soak.py.
# Usage: bench/net_soak.sh [SECONDS] [BUILD_DIR] [--interval S] [--delay MS] [--jitter MS]
#        [--drop SHARE] [--computers N] [--stall S] [--keep]
# Needs the kavrel and kavrel-net-relay targets built.
set -euo pipefail
exec python3 "$(dirname "$0")/net_soak.py" "$@"
