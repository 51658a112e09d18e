#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. A no-op when all is present.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git ca-certificates python3
  libsqlite3-dev sqlite3 nlohmann-json3-dev uuid-dev
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libbrotli-dev libsodium-dev libpng-dev glib-networking
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  nodejs npm
  xvfb xauth dbus dbus-x11 webkit2gtk-driver xdotool x11-utils
  chromium
  minisign
  poppler-utils
  desktop-file-utils appstream lintian
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node and npm may come from outside Debian's packages on some machines
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
