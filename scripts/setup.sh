#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config ccache
          qt6-base-dev libqt6svg6-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          adwaita-icon-theme libxcb-xinput-dev libxcb-xtest0-dev xvfb trayer dbus-daemon xcompmgr
          libxcb-randr0-dev libxcb-shm0-dev libxcb-xfixes0-dev
          xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
          libxcb-damage0-dev ffmpeg)
if [ "${1:-}" = "--tests" ]; then
  shift
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
