#!/usr/bin/env bash
# Redraws the reference pictures of the text tests (tests/platform/golden/text) after an
# intended change to text layout or its fonts. Look at the pictures before committing them.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KAVREL_BUILD_DIR:-$ROOT/build}"
cmake --build "$BUILD" -j6 --target test_platform
KAVREL_UPDATE_REFERENCES=1 "$BUILD/tests/test_platform" --gtest_filter='TextTest.PicturesMatchTheReferences'
echo "References written to $ROOT/tests/platform/golden/text"
