#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build, run and test the system.
# Idempotent: packages already present are skipped, npm ci only runs where a lock file is.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libgtest-dev googletest
  libssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libbrotli-dev brotli
  nlohmann-json3-dev
  libcurl4-openssl-dev
  libsodium-dev
  libcpp-httplib-dev
  chromium
  xvfb xauth x11-utils imagemagick
  poppler-utils
  fonts-liberation
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# node/npm may come from elsewhere than Debian on some machines
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Source packages and page dependencies, each from its lock file.
while IFS= read -r lock; do
  dir=$(dirname "$lock")
  stamp="$dir/node_modules/.install-stamp"
  if [[ -f $stamp && $stamp -nt $lock ]]; then continue; fi
  echo "npm ci in $dir"
  if [[ $dir == ./third_party/* ]]; then
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund)
  else
    (cd "$dir" && npm ci --no-audit --no-fund)
  fi
  touch "$stamp"
done < <(find . -name package-lock.json -not -path '*/node_modules/*' -not -path './build/*' | sort)
