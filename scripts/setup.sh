#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail

# What the program needs to build and run.
packages=(cmake ninja-build g++ pkg-config ccache
          qt6-base-dev qt6-svg-dev adwaita-icon-theme
          libxcb-randr0-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-damage0-dev libxcb-render0-dev libxcb-xinput-dev
          libwayland-dev libwayland-bin plasma-wayland-protocols
          libpixman-1-dev libpipewire-0.3-dev)
# What the tests and benchmarks add: their libraries and the hosts they start (X servers, a tray,
# buses, compositors, PipeWire for GNOME's screencast, a Wayland client that draws, a logind
# stand-in, ffmpeg and gdbus to compare capture and the listing with), and clang with its
# libFuzzer and sanitizer runtimes for the fuzz targets.
if [ "${1:-}" = "--tests" ]; then
  shift
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libxcb-xtest0-dev lld
             xvfb trayer openbox tint2 dbus-daemon xcompmgr xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
             mutter kwin-wayland pipewire wireplumber weston python3-dbusmock ffmpeg libglib2.0-bin
             clang-14 libclang-rt-14-dev)
  # The validators of the desktop entry and the AppStream metainfo.
  packages+=(appstream desktop-file-utils)
fi
# What scripts/package.sh adds: the Debian package's tools (dpkg-shlibdeps, and file, with which
# CPack finds the binaries), and for its check a Debian root to install into and lintian.
for option in "$@"; do
  case $option in
    --package) packages+=(dpkg-dev file) ;;
    --package-check) packages+=(mmdebstrap debian-archive-keyring gpg lintian) ;;
  esac
done

# One query for all: each call reads the whole package database.
installed=" $(dpkg-query -W -f='${Package}=${db:Status-Status} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p=installed "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # A CI machine is thrown away after its run, so there dpkg need not sync each file it unpacks;
  # any other machine keeps dpkg's care.
  unsafe_io=()
  [ -z "${CI:-}" ] || unsafe_io=(-o Dpkg::Options::=--force-unsafe-io)
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${unsafe_io[@]}" "${missing[@]}" >/dev/null
fi
