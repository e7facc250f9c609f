#!/usr/bin/env bash
# Soak: a dedicated host and 7 players in one room on loopback for SECONDS (default 600), then
# checks that no one was lost and that every player still sees all 7 cars with their records.
# Not part of the test suite. Usage: bench/net_soak.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
SECONDS_TOTAL="${1:-600}"
BUILD="${2:-$(cd "$(dirname "$0")/.." && pwd)/build}"
KAVREL="$BUILD/kavrel"
WORK="$(mktemp -d /tmp/kavrel-soak.XXXXXX)"
PLAYERS=7
port() { python3 -c 'import socket;s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
GAME_PORT="$(port)"
DISC_PORT="$(port)"
COMMON=(--headless --set network=off --set net_discovery_broadcast=127.0.0.1 --set "net_discovery_port=$DISC_PORT"
        --set "net_port=$GAME_PORT" --set net_timeout_ms=5000)

"$KAVREL" "${COMMON[@]}" --data-dir "$WORK/host" --host --room Soak 2>"$WORK/host.log" &
HOST=$!
trap 'kill $HOST 2>/dev/null || true' EXIT
sleep 1

ROUNDS=$((SECONDS_TOTAL / 10))
pids=()
for i in $(seq 1 $PLAYERS); do
    {
        echo "setting int SelectedCar $((i % 5))"
        echo "setting string GameServicePlayerName P$i"
        echo "set int RimCar$((i % 5)) $i"
        echo "lobby"
        echo "until-scene Lobby 30"
        echo "frames 2"
        echo "input AddressInput 127.0.0.1:$GAME_PORT"
        echo "press JoinAddressButton"
        echo "until-scene RoomScene 60"
        echo "until-net slots $PLAYERS 120"
        echo "net-wait 2"
        echo "ready on"
        echo "until-scene MultiPlayer 120"
        echo "until-net cars $PLAYERS 60"
        echo "until-net dressed $PLAYERS 60"
        for _ in $(seq 1 $ROUNDS); do echo "net-wait 10"; echo "net"; done
        echo "cars"
        # Everyone checks before anyone leaves: the players started a few seconds apart.
        echo "net-wait 20"
        echo "quit"
    } >"$WORK/p$i.txt"
    "$KAVREL" "${COMMON[@]}" --data-dir "$WORK/p$i" --script "$WORK/p$i.txt" >"$WORK/p$i.out" 2>"$WORK/p$i.log" &
    pids+=($!)
done
fail=0
for p in "${pids[@]}"; do wait "$p" || fail=1; done
kill -TERM $HOST; wait $HOST || fail=1
trap - EXIT

for i in $(seq 1 $PLAYERS); do
    out="$WORK/p$i.out"
    grep -q '^error' "$out" && { echo "player $i: $(grep '^error' "$out" | head -1)"; fail=1; }
    bad=$(grep '^client' "$out" | grep -vc "connections=0 spawned=$((2 * PLAYERS))" || true)
    [ "$bad" = 0 ] || { echo "player $i: $bad status lines without every slot and car"; fail=1; }
    cars=$(tail -n 3 "$out" | head -1 | tr '|' '\n' | grep -c 'dressed=1' || true)
    [ "$cars" = $PLAYERS ] || { echo "player $i sees $cars dressed cars"; fail=1; }
done
echo "soak: ${SECONDS_TOTAL}s, $PLAYERS players, host log: $(grep -c joined "$WORK/host.log") joins, $(grep -c ' left ' "$WORK/host.log" || true) leaves (all at the end)"
echo "result: $([ $fail = 0 ] && echo passed || echo FAILED)"
echo "logs in $WORK"
exit $fail
