#!/bin/bash
# A private MariaDB server for the driver tests and the benchmarks.
#
#   mariadb_server.sh start STATE_DIR    start a new server, write STATE_DIR/mariadb_server.env
#   mariadb_server.sh stop STATE_DIR     stop it and delete its folder
#
# The server lives in a new temporary folder under /tmp and listens only on a Unix socket
# in that folder, never on TCP. Every account needs a password, so a wrong one fails. It
# holds:
#   varnolt_utf8   utf8mb4
#   varnolt_cp932  cp932
# the account varnolt_test (all rights, password made at random for each start) and
# varnolt_plain (the same password, rights on the two databases only, no RELOAD or
# PROCESS). The server runs as the user "postgres" (through runuser) when this script
# runs as root, like the PostgreSQL fixture: mariadbd refuses to run as root.
#
# mariadb_server.env has one key=value per line: socket, user, password, plain_user,
# db_utf8, db_cp932, root_password, folder.
set -euo pipefail

SERVER_USER=${VARNOLT_MARIADB_USER:-postgres}
ROLE=varnolt_test
PLAIN=varnolt_plain

usage() { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
ACTION=$1
STATE=$(realpath -m -- "$2")
ENVFILE=$STATE/mariadb_server.env
. "$(dirname -- "${BASH_SOURCE[0]}")/server_common.sh"
cd /

stop_server() {
    [ -f "$ENVFILE" ] || return 0
    local folder pid
    folder=$(env_value folder)
    if [ -n "$folder" ] && [ -f "$folder/mariadbd.pid" ]; then
        pid=$(cat "$folder/mariadbd.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    case "$folder" in
        /tmp/varnolt-mariadb.*) rm -rf -- "$folder" ;;
    esac
    rm -f -- "$ENVFILE"
}

start_server() {
    mkdir -p "$STATE"
    stop_server # a server left over from an earlier run

    local folder root_pw role_pw socket
    folder=$(mktemp -d /tmp/varnolt-mariadb.XXXXXX)
    chmod 0755 "$folder"
    mkdir "$folder/data" "$folder/tmp"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R "$SERVER_USER:" "$folder"
    fi
    root_pw=$(random_password)
    role_pw=$(random_password)
    socket=$folder/mariadb.sock

    as_server_user mariadb-install-db --no-defaults --datadir="$folder/data" \
        --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
        --user="$SERVER_USER" >"$folder/install.log" 2>&1 \
        || { cat "$folder/install.log" >&2; exit 1; }

    as_server_user mariadbd --no-defaults --datadir="$folder/data" --tmpdir="$folder/tmp" \
        --skip-networking --socket="$socket" --pid-file="$folder/mariadbd.pid" \
        --log-error="$folder/server.log" --skip-name-resolve \
        --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=0 \
        --max-connections=200 --character-set-server=utf8mb4 </dev/null >/dev/null 2>&1 &
    disown || true
    for _ in $(seq 1 300); do
        [ -S "$socket" ] && break
        sleep 0.1
    done
    [ -S "$socket" ] || { cat "$folder/server.log" >&2; exit 1; }

    # A fresh root (normal authentication) has no password yet: it gets one at once.
    mariadb --no-defaults -S "$socket" -u root <<EOF
ALTER USER root@localhost IDENTIFIED BY '$root_pw';
CREATE USER $ROLE@localhost IDENTIFIED BY '$role_pw';
GRANT ALL PRIVILEGES ON *.* TO $ROLE@localhost WITH GRANT OPTION;
CREATE USER $PLAIN@localhost IDENTIFIED BY '$role_pw';
CREATE DATABASE varnolt_utf8 CHARACTER SET utf8mb4;
CREATE DATABASE varnolt_cp932 CHARACTER SET cp932;
GRANT ALL PRIVILEGES ON varnolt_utf8.* TO $PLAIN@localhost;
GRANT ALL PRIVILEGES ON varnolt_cp932.* TO $PLAIN@localhost;
FLUSH PRIVILEGES;
EOF

    local tmpenv="$ENVFILE.tmp"
    (
        umask 077
        cat >"$tmpenv" <<EOF
socket=$socket
user=$ROLE
password=$role_pw
plain_user=$PLAIN
db_utf8=varnolt_utf8
db_cp932=varnolt_cp932
root_password=$root_pw
folder=$folder
EOF
    )
    mv -f "$tmpenv" "$ENVFILE"
    echo "MariaDB test server on socket $socket ($ENVFILE)"
}

case "$ACTION" in
    start) start_server ;;
    stop) stop_server ;;
    *) usage ;;
esac
