#!/usr/bin/env bash
# Installs everything Plovik needs to build, run and test on Debian 12.
# Idempotent: packages already present are left alone and apt is not asked twice.
# Works as root and through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  g++ clang-14 libclang-rt-14-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev
  libcli11-dev
  xvfb xauth x11-xserver-utils
  ncompress
  shared-mime-info desktop-file-utils appstream xdg-utils
  imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
