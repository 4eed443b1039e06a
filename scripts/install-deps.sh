#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need; does nothing when all are there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qtbase5-dev qtbase5-dev-tools libgl-dev
  libbenchmark-dev
  xvfb xauth x11-utils
  fontconfig fonts-liberation fonts-croscore fonts-urw-base35 fonts-freefont-ttf
  passwd login util-linux
  locales
  # Test dependencies only, never the program's: the real readers of the files the steps write
  # (dash, libpam with its modules and headers, PHP's command line, the web server's binary
  # for "apache2 -t") and the time-zone files the PHP time zone is checked against.
  dash libpam0g-dev libpam-modules php-cli apache2-bin tzdata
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

# The administrator's locale, for the test run under it (label "locale").
if ! locale -a 2>/dev/null | grep -qx 'ru_RU.utf8'; then
  echo "Generating the locale ru_RU.UTF-8"
  sed -i 's/^# *\(ru_RU\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
