#!/usr/bin/env bash
# Builds the Debian packages of a build tree, checks them with lintian,
# installs them on this machine with apt-get, runs the installed programs on
# an adapter the installed arvenza-sim makes, and removes the packages again.
# Needs root; CI runs it on its own machine.
set -euo pipefail
build=$(realpath "${1:-build}")
export DEBIAN_FRONTEND=noninteractive
rm -rf "$build/packages"
cmake --build "$build" --target package >/dev/null
mapfile -t debs < <(find "$build/packages" -maxdepth 1 -name '*.deb' | sort)
[ ${#debs[@]} -gt 0 ] || { echo "no packages built"; exit 1; }
names=()
for deb in "${debs[@]}"; do
  names+=("$(dpkg-deb -f "$deb" Package)")
  printf '%s: %s bytes, %s KiB installed\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done
lintian --fail-on error,warning "${debs[@]}"
# arvenza-md is checked, not installed: it pulls in mdadm, which sets itself
# up on the machine (boot image, monitor). make vm-test runs the driver on md.
mapfile -t debs < <(printf '%s\n' "${debs[@]}" | grep -v '/arvenza-md_')
mapfile -t names < <(printf '%s\n' "${names[@]}" | grep -vx arvenza-md)

tmp=$(mktemp -d)
cleanup() { apt-get purge -y -qq "${names[@]}" >/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
/usr/bin/arvenzactl --version
/usr/bin/arvenza-sim init "$tmp/adapter" --preset mirror
ARVENZA_SETTINGS="$tmp/settings.reg" /usr/bin/arvenzactl --adapter "$tmp/adapter" status
cleanup
trap - EXIT
for name in "${names[@]}"; do
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
    echo "$name is still installed"; exit 1
  fi
done
echo "packages built, checked, installed, run and removed: ${names[*]}"
