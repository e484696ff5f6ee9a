#!/bin/bash
# A private PostgreSQL 15 server for the driver tests and the benchmarks.
#
#   pg_server.sh start STATE_DIR    start a new cluster, write STATE_DIR/pg_server.env
#   pg_server.sh stop STATE_DIR     stop it and delete its folder
#
# The cluster lives in a new temporary folder under /tmp (so the server's user can reach
# it wherever the build tree is) and listens only on a Unix socket in that folder, never on
# TCP. Every connection needs a password (scram-sha-256), so a wrong one fails. It holds:
#   varnolt_utf8   UTF8
#   varnolt_euc    EUC_JP with LC_COLLATE/LC_CTYPE C
#   VarnoltMixed   UTF8, a database name in mixed case
# all owned by the role varnolt_test, whose password is made at random for each start;
# the role varnolt_single has the same password and may hold only one session.
# The server runs as the user "postgres" (through runuser) when this script runs as root.
#
# pg_server.env has one key=value per line: host (the socket folder), port, user,
# password, single_user, db_utf8, db_euc, db_mixed, folder.
set -euo pipefail

BIN=${VARNOLT_PG_BIN:-/usr/lib/postgresql/15/bin}
PORT=${VARNOLT_PG_PORT:-55432}
ADMIN=varnolt_admin
SERVER_USER=postgres
ROLE=varnolt_test

usage() { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
ACTION=$1
STATE=$(realpath -m -- "$2")
ENVFILE=$STATE/pg_server.env
. "$(dirname -- "${BASH_SOURCE[0]}")/server_common.sh"
# The server's user may not be allowed into the caller's folder.
cd /

stop_server() {
    [ -f "$ENVFILE" ] || return 0
    local folder
    folder=$(env_value folder)
    if [ -n "$folder" ] && [ -d "$folder/data" ]; then
        as_server_user "$BIN/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    case "$folder" in
        /tmp/varnolt-pg.*) rm -rf -- "$folder" ;;
    esac
    rm -f -- "$ENVFILE"
}

start_server() {
    mkdir -p "$STATE"
    stop_server # a server left over from an earlier run

    local folder admin_pw role_pw
    folder=$(mktemp -d /tmp/varnolt-pg.XXXXXX)
    chmod 0755 "$folder"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$folder"
    fi
    admin_pw=$(random_password)
    role_pw=$(random_password)

    # initdb reads the superuser's password from a file that only the server user can read.
    printf '%s\n' "$admin_pw" >"$folder/pwfile"
    chmod 0600 "$folder/pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$folder/pwfile"

    as_server_user "$BIN/initdb" -D "$folder/data" -U "$ADMIN" --pwfile="$folder/pwfile" \
        --auth=scram-sha-256 --encoding=UTF8 --locale=C --no-sync >"$folder/initdb.log" 2>&1 \
        || { cat "$folder/initdb.log" >&2; exit 1; }
    rm -f "$folder/pwfile"

    cat >>"$folder/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$folder'
port = $PORT
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
EOF

    as_server_user "$BIN/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 start >/dev/null \
        || { cat "$folder/server.log" >&2; exit 1; }

    PGPASSWORD=$admin_pw "$BIN/psql" -X -q -h "$folder" -p "$PORT" -U "$ADMIN" -d postgres \
        -v ON_ERROR_STOP=1 -f - <<EOF
CREATE ROLE $ROLE LOGIN PASSWORD '$role_pw';
CREATE ROLE varnolt_single LOGIN PASSWORD '$role_pw' CONNECTION LIMIT 1;
CREATE DATABASE varnolt_utf8 OWNER $ROLE TEMPLATE template0 ENCODING 'UTF8';
CREATE DATABASE varnolt_euc OWNER $ROLE TEMPLATE template0 ENCODING 'EUC_JP'
    LC_COLLATE 'C' LC_CTYPE 'C';
CREATE DATABASE "VarnoltMixed" OWNER $ROLE TEMPLATE template0 ENCODING 'UTF8';
EOF

    local tmpenv="$ENVFILE.tmp"
    (
        umask 077
        cat >"$tmpenv" <<EOF
host=$folder
port=$PORT
user=$ROLE
password=$role_pw
single_user=varnolt_single
db_utf8=varnolt_utf8
db_euc=varnolt_euc
db_mixed=VarnoltMixed
folder=$folder
EOF
    )
    mv -f "$tmpenv" "$ENVFILE"
    echo "PostgreSQL test server on socket $folder port $PORT ($ENVFILE)"
}

case "$ACTION" in
    start) start_server ;;
    stop) stop_server ;;
    *) usage ;;
esac
