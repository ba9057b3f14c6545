#!/usr/bin/env bash
# Installs every Debian package the game needs to build, run and test.
# Safe to run again: it only calls apt when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libbullet-dev librecast-dev libsdl2-dev libimgui-dev libglm-dev nlohmann-json3-dev
    libsqlite3-dev libopenal-dev libspdlog-dev libfmt-dev libcli11-dev libstb-dev libglew-dev
    libassimp-dev
    xvfb xauth libgl1-mesa-dri mesa-utils imagemagick fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
