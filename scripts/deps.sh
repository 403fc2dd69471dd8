#!/usr/bin/env bash
# Installs the Debian packages the game needs, only those that are missing. Uses sudo when not root.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev git
  libsdl2-dev libgl-dev libopengl-dev xvfb xauth libgl1-mesa-dri libstb-dev libimgui-dev libglm-dev
  libbullet-dev libxxhash-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev libfribidi-dev
  libcpp-httplib-dev libboost-dev libcli11-dev libsqlite3-dev libsodium-dev libssl-dev libcurl4-openssl-dev wrk nginx-light curl
  libpq-dev libhiredis-dev postgresql redis-server
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
