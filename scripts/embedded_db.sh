#!/usr/bin/env bash
# The default database that scripts/run connects to when no "dbms=" is given: a
# PostgreSQL 15 cluster of this user's own, kept between runs, reachable only
# through a Unix socket in a folder that only its owner may enter.
#
#   embedded_db.sh start PID   start it (creating it on first use) for the program
#                              instance PID; prints the arguments that connect to it
#   embedded_db.sh stop PID    PID no longer uses it; the server stops when no
#                              running instance uses it any more
#   embedded_db.sh watch PID   waits until the process PID has ended, then stops
#                              as "stop PID" does
#
# Several program instances share the one server: each registers its process id
# under instances/, and only the last one to leave stops the server.
set -euo pipefail

BIN=${VARNOLT_PG_BIN:-/usr/lib/postgresql/15/bin}
PORT=${VARNOLT_EMBEDDED_PORT:-55433}
if [ "$(id -u)" -eq 0 ]; then
    # The server may not run as root, and root's home is closed to its user.
    BASE=/var/lib/varnolt-embedded
    as_server() { runuser -u postgres -- "$@"; }
    OWNER=postgres
else
    BASE=${XDG_DATA_HOME:-$HOME/.local/share}/varnolt/embedded
    as_server() { "$@"; }
    OWNER=$(id -un)
fi
DATA=$BASE/data
SOCK=$BASE/socket
INSTANCES=$BASE/instances

# Start, stop and the instance list change under one lock.
lock() {
    mkdir -p "$BASE"
    exec 9>>"$BASE/lock"
    flock 9
}

# Forgets instances whose process has ended (a crashed program); prints how many run.
live_instances() {
    local n=0 f
    for f in "$INSTANCES"/*; do
        [ -e "$f" ] || continue
        if kill -0 "${f##*/}" 2>/dev/null; then n=$((n + 1)); else rm -f -- "$f"; fi
    done
    echo "$n"
}

start() {
    mkdir -p "$BASE" "$SOCK" "$INSTANCES"
    chmod 0700 "$BASE" "$SOCK"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$BASE" "$SOCK"
    if [ ! -f "$DATA/PG_VERSION" ]; then
        # Only the owner can reach the socket folder, so the socket needs no password.
        as_server "$BIN/initdb" -D "$DATA" -U varnolt --auth-local=trust --auth-host=reject \
            --encoding=UTF8 --locale=C.UTF-8 >"$BASE/initdb.log" 2>&1 \
            || { cat "$BASE/initdb.log" >&2; exit 1; }
        cat >>"$DATA/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$SOCK'
unix_socket_permissions = 0700
port = $PORT
CONF
    fi
    if ! as_server "$BIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1; then
        as_server "$BIN/pg_ctl" -D "$DATA" -l "$BASE/server.log" -w -t 60 start >/dev/null 9>&- \
            || { cat "$BASE/server.log" >&2; exit 1; }
    fi
    if ! as_server "$BIN/psql" -X -q -h "$SOCK" -p "$PORT" -U varnolt -d postgres -tAc \
            "select 1 from pg_database where datname='varnolt'" | grep -q 1; then
        as_server "$BIN/createdb" -h "$SOCK" -p "$PORT" -U varnolt varnolt
    fi
    : >"$INSTANCES/$1"
    echo "dbms=POSTGRESQL srv=$SOCK port=$PORT db=varnolt user=varnolt"
}

stop() {
    rm -f -- "$INSTANCES/$1"
    [ -f "$DATA/PG_VERSION" ] || return 0
    [ "$(live_instances)" -eq 0 ] || return 0
    as_server "$BIN/pg_ctl" -D "$DATA" -m fast -w stop >/dev/null 2>&1 || true
}

# Outlives the terminal's hang-up and interrupt, which end the program it waits for.
watch() {
    trap '' HUP INT
    while kill -0 "$1" 2>/dev/null; do sleep 1; done
    lock
    stop "$1"
}

cd /
usage() { echo "usage: $0 start|stop|watch PID" >&2; exit 2; }
[ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
case "$1" in
    start) lock; start "$2" ;;
    stop) lock; stop "$2" ;;
    watch) watch "$2" ;;
    *) usage ;;
esac
