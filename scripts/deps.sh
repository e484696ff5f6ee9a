#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build, the program and the tests
# need, when any is missing. Sourced by scripts/run and scripts/test.
set -euo pipefail

VARNOLT_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsodium-dev
  libpq-dev libpq5 postgresql postgresql-contrib
  libodbc2 unixodbc-dev odbcinst libsqliteodbc
  libsqlite3-dev
  libmariadb-dev libmariadb3 mariadb-server-core mariadb-client-core
  unixodbc odbc-postgresql odbc-mariadb
  libgtest-dev googletest
  fonts-noto-cjk qt6-translations-l10n adwaita-icon-theme libqt6svg6
  libxlsxwriter-dev python3-openpyxl
  liblhasa-dev lhasa 7zip
  clang libclang-rt-14-dev
)

varnolt_install_deps() {
  local missing=()
  for p in "${VARNOLT_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# varnolt_build DIR [cmake options...]: configures (its output shown only when it
# fails) and builds with VARNOLT_JOBS jobs (all cores when unset), through ccache
# when it is installed.
varnolt_build() {
  local dir="$1"
  shift
  local log launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  log=$(mktemp)
  if ! cmake -S "$VARNOLT_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  cmake --build "$dir" -j"${VARNOLT_JOBS:-$(nproc)}"
}
