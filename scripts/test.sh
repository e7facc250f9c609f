#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, starts a throwaway PostgreSQL for the
# service's storage tests, and runs the whole suite with ctest.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KAVREL_BUILD_DIR="${KAVREL_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"

PG_DIR="$(mktemp -d /tmp/kavrel-pg.XXXXXX)"
cleanup() {
    "$ROOT/scripts/pg-test-server.sh" stop "$PG_DIR" >/dev/null 2>&1 || true
    rm -rf "$PG_DIR"
}
trap cleanup EXIT
if [ -x "$ROOT/scripts/pg-test-server.sh" ]; then
    KAVREL_TEST_PG_URL="$("$ROOT/scripts/pg-test-server.sh" start "$PG_DIR")"
    export KAVREL_TEST_PG_URL
fi
if [ -z "${KAVREL_TEST_PG_URL:-}" ]; then
    echo "test: WARNING: no PostgreSQL (KAVREL_TEST_PG_URL is not set): its cases will be SKIPPED" >&2
fi

cd "$KAVREL_BUILD_DIR"
ctest --output-on-failure --timeout 600 -j "${KAVREL_TEST_JOBS:-$(nproc)}" "$@"
