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
  libarchive-dev
  libpcre2-dev libdtl-dev
  libfuse3-dev fuse3
  xvfb xauth x11-xserver-utils
  ncompress time bc
  shared-mime-info desktop-file-utils appstream xdg-utils
  scdoc bash-completion file dpkg-dev lintian
  imagemagick
  locales
  gettext wx3.2-i18n
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
else
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales whose time formats the GUI tests read back (24-hour, 12-hour with
# AM/PM, and one with words between the numbers), and the languages of the
# translation tests; a few seconds each, once.
for loc in de_DE en_US zh_CN fr_FR; do
  if ! locale -a 2>/dev/null | grep -qix "${loc}.utf-\{0,1\}8"; then
    echo "deps: generating locale ${loc}.UTF-8"
    $SUDO localedef -i "$loc" -f UTF-8 "${loc}.UTF-8"
  fi
done
