#!/usr/bin/env bash
# Throwaway PostgreSQL 15 cluster for the service tests.
#
#   url=$(scripts/pg-test-server.sh start DIR)   # prints the database URL (also kept in DIR/url)
#   KAVREL_TEST_PG_URL="$url" ctest ...           # the server tests run on PostgreSQL as well
#   scripts/pg-test-server.sh stop DIR
#
# KAVREL_PG_DURABLE=1 starts it with fsync and synchronous commit on, for benchmarks of stores.
#
# The cluster lives in DIR (made if missing) and listens only on a unix socket in DIR/sock, so
# several can run side by side and nothing is reachable from the network. Authentication is
# "trust" on that socket; the cluster holds test data only. Run as root, the server runs as the
# `postgres` user (DIR is then made traversable for it); otherwise as the calling user.
# Starting a running cluster again just prints its URL.
set -euo pipefail

PGBIN="${KAVREL_PG_BIN:-/usr/lib/postgresql/15/bin}"
PGPORT=5432
DB=kavrel_test
SUPERUSER=kavrel

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
cmd="$1"
mkdir -p "$2"
DIR="$(cd "$2" && pwd)"
DATA="$DIR/pgdata"
SOCK="$DIR/sock"
URL="postgresql:///$DB?host=$SOCK&port=$PGPORT&user=$SUPERUSER"

# As root, PostgreSQL refuses to run; use its own account.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u "$PGUSER_OS" -- "$@"
    else
        "$@"
    fi
}

if [ "$(id -u)" -eq 0 ]; then
    PGUSER_OS="${KAVREL_PG_OS_USER:-postgres}"
    if ! id "$PGUSER_OS" >/dev/null 2>&1; then
        echo "pg-test-server: user $PGUSER_OS does not exist (install Debian's postgresql package)" >&2
        exit 1
    fi
fi

running() {
    [ -f "$DATA/PG_VERSION" ] && as_owner "$PGBIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1
}

case "$cmd" in
start)
    [ -x "$PGBIN/initdb" ] || { echo "pg-test-server: no $PGBIN/initdb (install postgresql-15)" >&2; exit 1; }
    if running; then
        echo "$URL"
        exit 0
    fi
    mkdir -p "$DATA" "$SOCK"
    if [ "$(id -u)" -eq 0 ]; then
        chmod 0711 "$DIR"
        chown "$PGUSER_OS" "$DATA" "$SOCK"
        if ! runuser -u "$PGUSER_OS" -- test -w "$SOCK"; then
            echo "pg-test-server: $PGUSER_OS cannot reach $DIR; pick a folder whose parents it can enter (e.g. under /tmp)" >&2
            exit 1
        fi
    fi
    chmod 0700 "$DATA"
    if [ ! -f "$DATA/PG_VERSION" ]; then
        as_owner "$PGBIN/initdb" -D "$DATA" -U "$SUPERUSER" --auth=trust --encoding=UTF8 --no-locale >"$DIR/initdb.log" 2>&1 ||
            { cat "$DIR/initdb.log" >&2; exit 1; }
    fi
    # No TCP listener; durability is pointless for test data, so skip the fsyncs (unless asked).
    # Connections: every service the tests start holds a pool of them, and many run at once.
    DURABILITY="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [ "${KAVREL_PG_DURABLE:-0}" = 1 ] && DURABILITY="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
    as_owner "$PGBIN/pg_ctl" -D "$DATA" -l "$DATA/server.log" -w -t 30 \
        -o "-c listen_addresses='' -k $SOCK -p $PGPORT $DURABILITY -c max_connections=1000" \
        start >/dev/null || { cat "$DATA/server.log" >&2; exit 1; }
    if ! as_owner "$PGBIN/psql" -h "$SOCK" -p "$PGPORT" -U "$SUPERUSER" -d postgres -tAc \
        "SELECT 1 FROM pg_database WHERE datname = '$DB'" 2>/dev/null | grep -q 1; then
        as_owner "$PGBIN/createdb" -h "$SOCK" -p "$PGPORT" -U "$SUPERUSER" "$DB"
    fi
    echo "$URL" >"$DIR/url"
    echo "$URL"
    ;;
stop)
    if running; then
        as_owner "$PGBIN/pg_ctl" -D "$DATA" -m fast -w stop >/dev/null
    fi
    ;;
*)
    usage
    ;;
esac
