# What the test-server scripts share; sourced by them. SERVER_USER is the user the
# server runs as when the script runs as root, ENVFILE the login file.

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u "$SERVER_USER" -- "$@"
    else
        "$@"
    fi
}

random_password() {
    # 24 letters and digits; never contains a quote.
    tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24 || true
}

env_value() {
    sed -n "s/^$1=//p" "$ENVFILE"
}
