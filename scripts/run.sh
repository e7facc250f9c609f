#!/usr/bin/env bash
# Runs the game: installs what is missing, builds, starts the studio service on loopback
# (so cloud save works with no set-up) and launches kavrel. Arguments go to kavrel; with none
# it opens the game window on a desktop, and without a display runs headless from launch to
# the garage, saying so.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KAVREL_BUILD_DIR="${KAVREL_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh" >&2

if [ -z "${KAVREL_SERVICE_URL:-}" ] && [ "${KAVREL_LOCAL_SERVER:-1}" = "1" ] && [ -x "$ROOT/scripts/local-server.sh" ]; then
    # KEY=VALUE lines: the service address, its CA and the API key file.
    while IFS='=' read -r key value; do
        case "$key" in
            KAVREL_*) export "$key=$value" ;;
        esac
    done < <("$ROOT/scripts/local-server.sh")
fi

if [ "$#" -eq 0 ]; then
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
        echo "run.sh: opening the game window" >&2
    else
        echo "run.sh: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless, no window" >&2
        set -- --headless
    fi
fi
exec "$KAVREL_BUILD_DIR/kavrel" "$@"
