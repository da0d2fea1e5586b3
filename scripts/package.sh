#!/usr/bin/env bash
# Builds the Debian package of Vantile (Release, compiled as distributions compile, with
# hardening) into build-package/ and prints its path.
#   scripts/package.sh           build the package
#   scripts/package.sh --check   also run lintian on it, install it into a fresh Debian root made
#                                here, run it there, remove it and check that nothing is left
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTILE_PACKAGE_DIR:-$top/build-package}
check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *) echo "usage: scripts/package.sh [--check]" >&2; exit 2 ;;
esac

if $check; then "$top/scripts/setup.sh" --package --package-check; else "$top/scripts/setup.sh" --package; fi

# Debian's compiler and linker flags with all hardening, less the debug information the package
# strips anyway. Unity batches and no precompiled headers, as the test command builds.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# The changelog's date is the last commit's, so the same sources give the same package.
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" -DVANTILE_TESTS=OFF -DVANTILE_BENCH=OFF -DVANTILE_UNITY=ON -DVANTILE_PCH=OFF \
  >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"
rm -f "$build"/vantile_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vantile_*.deb)
echo "$deb"
$check || exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/vantile-package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "package check: $*" >&2; status=1; }

# The package holds exactly what the installation installs.
DESTDIR=$work/destdir cmake --install "$build" --prefix /usr >/dev/null
sort "$build/install_manifest.txt" >"$work/manifest"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' | sort >"$work/packaged"
diff -u --label manifest --label package "$work/manifest" "$work/packaged" || fail "the package and the install manifest differ"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
echo "size: $(stat -c %s "$deb") bytes, $(dpkg-deb -f "$deb" Installed-Size) KiB installed"

echo "lintian:"
lintian --tag-display-limit 0 --info "$deb" 2>&1 | grep -v '^running with root privileges' >"$work/lintian" || true
if [ -s "$work/lintian" ]; then sed 's/^/  /' "$work/lintian"; else echo "  no errors, no warnings"; fi
! grep -q '^E: ' "$work/lintian" || fail "lintian reports errors"

# A fresh Debian root with nothing but what apt needs: the package is installed there with only
# its own dependencies, run, and purged with them; every file the root had before must be there
# again and nothing more, apart from apt's and dpkg's own records and caches.
version=$(dpkg-deb -f "$deb" Version)
cp "$deb" "$work/vantile.deb"
cat >"$work/in-root.sh" <<EOF
set -eu
root=\$1
touch "$work/root-made"
cp "$work/vantile.deb" "\$root/tmp/vantile.deb"
in_root() { chroot "\$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "\$@"; }
# udevadm and modprobe that only note their calls (the root has neither): the maintainer scripts
# call them only where udev runs (/run/udev). apt runs them with PATH=/usr/sbin:/usr/bin:/sbin:/bin.
for tool in udevadm modprobe; do
  printf '#!/bin/sh\\necho "%s \$*" >>/tmp/udev-calls\\n' "\$tool" >"\$root/usr/sbin/\$tool"
  chmod 755 "\$root/usr/sbin/\$tool"
done
listing() { in_root find / -xdev -path /proc -prune -o -path /sys -prune -o -path /dev -prune \
  -o -path /tmp -prune -o -path /run -prune -o -path /var/cache -prune -o -path /var/log -prune \
  -o -path /var/lib/apt -prune -o -path /var/lib/dpkg -prune -o -path /etc/ld.so.cache -prune -o -print | sort; }
listing >"$work/before"
in_root apt-get install -y -q --no-install-recommends /tmp/vantile.deb >"$work/install.log"
[ ! -e "\$root/tmp/udev-calls" ] || { echo "udev was called where it does not run" >&2; exit 1; }
in_root mkdir -m 700 /tmp/runtime
run() { in_root HOME=/root LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/runtime vantile "\$@"; }
run --version >"$work/version"
run --help >"$work/help"
run --list-displays >"$work/listing"
# Where udev runs, installing reloads its rules, loads i2c-dev and applies the rule to the buses
# already there; removing reloads the rules.
mkdir -p "\$root/run/udev"
in_root /var/lib/dpkg/info/vantile.postinst configure
in_root apt-get purge -y -q --autoremove vantile >"$work/purge.log"
rmdir "\$root/run/udev"
cp "\$root/tmp/udev-calls" "$work/udev-calls"
listing >"$work/after"
! in_root dpkg-query -W vantile >/dev/null 2>&1
EOF
start=$(date +%s)
if mmdebstrap --quiet --variant=apt --customize-hook="sh '$work/in-root.sh' \"\$1\"" bookworm /dev/null \
     $(grep -ls '/debian' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null) \
     >"$work/mmdebstrap.log" 2>&1; then
  echo "Debian root (bookworm, $(($(date +%s) - start)) s): installed, ran and purged"
  [ "$(cat "$work/version")" = "vantile $version" ] || fail "--version printed \"$(cat "$work/version")\", not \"vantile $version\""
  grep -q -- '--list-displays' "$work/help" || fail "--help does not list the options"
  grep -q '"name"' "$work/listing" || fail "--list-displays printed no display"
  echo "  $(cat "$work/version"); --help: $(grep -c -- '^  --' "$work/help") options; --list-displays: $(grep -c '"name"' "$work/listing") displays"
  echo "  dependencies installed: $(grep -c '^Setting up ' "$work/install.log") packages"
  printf '%s\n' "udevadm control --reload-rules" "modprobe i2c-dev" "udevadm trigger --subsystem-match=i2c-dev --action=change" \
    "udevadm control --reload-rules" | diff -u --label "udev calls expected" --label "udev calls" - "$work/udev-calls" \
    || fail "the maintainer scripts did not call udev as they should where it runs"
  diff -u --label "root before" --label "root after purge" "$work/before" "$work/after" || fail "the purge left files behind"
elif [ -e "$work/root-made" ]; then
  cat "$work/mmdebstrap.log" "$work"/install.log "$work"/purge.log >&2 2>/dev/null || true
  fail "installing, running or purging the package in the Debian root failed"
else
  # No root can be made here (no mirror, no chroot): the installation into a folder stands in,
  # and says so.
  echo "No Debian root could be made here ($(tail -n 1 "$work/mmdebstrap.log")); checked an installation into a folder instead"
  run() { env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" "$work/destdir/usr/bin/vantile" "$@"; }
  mkdir -m 700 "$work/runtime"
  (cd "$work/destdir" && find . ! -type d | sed 's|^\.||' | sort) | diff -u --label manifest --label tree "$work/manifest" - \
    || fail "the installed tree and the install manifest differ"
  [ "$(run --version)" = "vantile $version" ] || fail "--version does not print \"vantile $version\""
  run --help | grep -q -- '--list-displays' || fail "--help does not list the options"
  run --list-displays | grep -q '"name"' || fail "--list-displays printed no display"
fi
[ "$status" -eq 0 ] && echo "package check passed" || echo "package check FAILED" >&2
exit "$status"
