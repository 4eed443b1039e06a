#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need; does nothing when all are there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qtbase5-dev qtbase5-dev-tools libgl-dev
  libbenchmark-dev
  xvfb xauth
  fontconfig fonts-liberation fonts-croscore fonts-urw-base35 fonts-freefont-ttf
  passwd login util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
