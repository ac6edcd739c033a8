#!/bin/bash
# Fetches Debian's kernel and mdadm packages for the VM into a cache folder
# and unpacks them there with dpkg-deb (never installed on this machine: they
# would touch its boot and udev). A cache already filled is used as it is.
# Usage: fetch-packages.sh CACHE
set -euo pipefail
cache=$1
mkdir -p "$cache/debs"
if [ -f "$cache/unpacked.ok" ]; then exit 0; fi
cd "$cache/debs"
kernel_of_meta() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-6\.1\.0-[0-9]+-amd64$/{print $2; exit}'
}
kernel=$(kernel_of_meta)
if [ -z "$kernel" ]; then
  # A fresh machine may have no package lists yet.
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq || true
  kernel=$(kernel_of_meta)
fi
if [ -z "$kernel" ]; then
  kernel=$(apt-cache search --names-only '^linux-image-6\.1\.0-[0-9]+-amd64$' | awk '{print $1}' | sort -V | tail -1)
fi
[ -n "$kernel" ] || { echo "fetch-packages: no linux-image-6.1.0-*-amd64 package is known to apt (run apt-get update)" >&2; exit 1; }
ls "$kernel"_*.deb >/dev/null 2>&1 || apt-get download -q "$kernel" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true
ls mdadm_*.deb >/dev/null 2>&1 || apt-get download -q mdadm 2>&1 | grep -v '^W: Download is performed unsandboxed' || true
ls "$kernel"_*.deb mdadm_*.deb >/dev/null
rm -rf "$cache/root"
mkdir -p "$cache/root"
for deb in "$kernel"_*.deb mdadm_*.deb; do dpkg-deb -x "$deb" "$cache/root"; done
touch "$cache/unpacked.ok"
