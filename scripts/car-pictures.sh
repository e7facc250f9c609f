#!/usr/bin/env bash
# Draws every catalogue car in the garage from the three-quarter front and from the side and
# stores the pictures in docs/cars/ (NN-<model>-front.png, NN-<model>-side.png). Run it after a
# change to the car bodies, wheels or badges, and look at the pictures before committing them.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KAVREL_BUILD_DIR:-$ROOT/build}"
OUT="${1:-$ROOT/docs/cars}"
cmake --build "$BUILD" -j"${JOBS:-6}" --target kavrel
mkdir -p "$OUT"

shoot() {
    local index=$1 name=$2 data
    data="$(mktemp -d)"
    local base
    base="$(printf '%s/%02d-%s' "$OUT" "$index" "$name")"
    # The garage shows the saved car facing the camera; turning it shows its side.
    printf 'set int SavedCar %s\nuntil-scene Garage 20\nframes 100\nplace %s(Clone) 0 0 0 -135\nframes 2\nshot %s-front.png\nplace %s(Clone) 0 0 0 -90\nframes 2\nshot %s-side.png\nquit\n' \
        "$index" "$name" "$base" "$name" "$base" |
        "$BUILD/kavrel" --headless --size 640x360 --data-dir "$data" --set network=off --script - >/dev/null 2>&1
    rm -rf "$data"
}
export -f shoot
export BUILD OUT

# One line per car: catalogue index and model name, in catalogue order.
grep -o '"garageCarName": "[A-Za-z0-9_]*"' "$ROOT/data/cars.json" | sed 's/.*: "\(.*\)"/\1/' | nl -v0 -w1 -s' ' |
    xargs -P "${JOBS:-6}" -n 2 bash -c 'shoot "$0" "$1"'
echo "Pictures written to $OUT; look at them before committing."
