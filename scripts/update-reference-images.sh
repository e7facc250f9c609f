#!/usr/bin/env bash
# Draws the game's screens again and stores them as the reference pictures the picture tests
# compare with. Run it after an intended change to how something looks, then look at every
# picture in tests/app/pictures/ before committing them.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KAVREL_BUILD_DIR:-$ROOT/build}"
cmake --build "$BUILD" -j"${JOBS:-6}" --target kavrel test_app
KAVREL_UPDATE_REFERENCES=1 "$BUILD/tests/test_app" --gtest_filter='PictureTest.LoadingScreen*:PictureTest.GarageAndCity*'
echo "References written to $ROOT/tests/app/pictures; look at them before committing."
