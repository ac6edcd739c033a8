#!/usr/bin/env bash
# Builds the Debian packages of a build tree, and the same packages once
# more as the previous release, checks them (lintian, Debian's hardening in
# every program and library, the man pages dated by the changelog), and
# walks their life on this machine with apt-get: install the previous
# release, upgrade to this build, run the programs as root on root's
# adapter, remove, purge. Then the same life in a Debian 12 root booted with
# its own systemd, where the service and the timer really run
# (tests/install/booted_lifecycle.sh; ARVENZA_BOOTED_CHECK=0 leaves it out).
# Needs root and a machine of its own (CI's): it refuses to run where an
# arvenza package is installed already, and moves root's arvenza folders
# that programs run by hand left (log, state, settings) aside while it runs,
# putting them back at the end.
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
export DEBIAN_FRONTEND=noninteractive
fail() { echo "package check FAILED: $*"; exit 1; }
installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; }

shared_state=(/var/log/arvenza /var/lib/arvenza /etc/arvenza)

rm -rf "$build/packages"
cmake --build "$build" --target package >/dev/null
mapfile -t debs < <(find "$build/packages" -maxdepth 1 -name '*.deb' | sort)
[ ${#debs[@]} -gt 0 ] || fail "no packages built"
names=()
for deb in "${debs[@]}"; do
  names+=("$(dpkg-deb -f "$deb" Package)")
  printf '%s: %s bytes, %s KiB installed\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done
for name in "${names[@]}"; do
  ! installed "$name" || fail "$name is installed already: run this check on a machine of its own"
done
lintian --fail-on error,warning "${debs[@]}"
all_debs=("${debs[@]}")
# arvenza-md is checked, not installed: it pulls in mdadm, which sets itself
# up on the machine (boot image, monitor). make vm-test runs the driver on md.
mapfile -t debs < <(printf '%s\n' "${debs[@]}" | grep -v '/arvenza-md_')
mapfile -t names < <(printf '%s\n' "${names[@]}" | grep -vx arvenza-md)

tmp=$(mktemp -d)
mkdir "$tmp/saved"
cleanup() {
  apt-get purge -y -qq "${names[@]}" >/dev/null 2>&1 || true
  for folder in "${shared_state[@]}"; do
    saved="$tmp/saved/${folder//\//_}"
    [ -e "$saved" ] || continue
    rm -rf "$folder"
    mv "$saved" "$folder"
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
for folder in "${shared_state[@]}"; do
  [ ! -e "$folder" ] || mv "$folder" "$tmp/saved/${folder//\//_}"
done

# The previous release: the same build packaged under a lower version.
version=$(dpkg-deb -f "${debs[0]}" Version)
cpack --config "$build/CPackConfig.cmake" -B "$tmp/cpack" -D CPACK_PACKAGE_VERSION="$version~previous" \
  -D CPACK_OUTPUT_FILE_PREFIX="$tmp/previous" >/dev/null
mapfile -t previous < <(find "$tmp/previous" -maxdepth 1 -name '*.deb' | grep -v '/arvenza-md_' | sort)
[ ${#previous[@]} -eq ${#debs[@]} ] || fail "the previous release has ${#previous[@]} packages, not ${#debs[@]}"
# Its console, as the releases before the opt-in were: the autostart entry
# a conffile in /etc, for every user.
old_autostart=/etc/xdg/autostart/arvenza.desktop
for deb in "${previous[@]}"; do
  [ "$(dpkg-deb -f "$deb" Package)" = arvenza ] || continue
  dpkg-deb -R "$deb" "$tmp/console"
  install -D -m 644 "$tmp/console/usr/share/arvenza/autostart/arvenza.desktop" "$tmp/console$old_autostart"
  echo "$old_autostart" > "$tmp/console/DEBIAN/conffiles"
  dpkg-deb -b "$tmp/console" "$deb" >/dev/null
done

# Debian's hardening in every ELF file: the stack protector, fortified
# libc calls, relocations bound at start, position-independent.
for deb in "${all_debs[@]}"; do
  dpkg-deb -x "$deb" "$tmp/contents"
done
elves=0
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  elves=$((elves + 1))
  symbols=$(readelf --dyn-syms -W "$file")
  dynamic=$(readelf -d -W "$file")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$file: no stack protector (__stack_chk_fail)"
  grep -Eq '__[a-z_]+_chk(@| )' <<<"$symbols" || fail "$file: no fortified call (__*_chk)"
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$file: not bound at start (BIND_NOW)"
  readelf -l -W "$file" | grep -q 'GNU_RELRO' || fail "$file: no read-only relocations (GNU_RELRO)"
  readelf -h "$file" | grep -q 'DYN' || fail "$file: not position-independent"
done < <(find "$tmp/contents" -type f -print0)
[ "$elves" -gt 0 ] || fail "no program in the packages"
echo "hardening: $elves programs and libraries built with the stack protector, fortify, relro and bindnow"

# The man pages carry the changelog's date, not the build's.
changelog=$(find "$tmp/contents/usr/share/doc" -name changelog.gz | head -n 1)
zcat "$changelog" > "$tmp/changelog"
changelog_date=$(dpkg-parsechangelog -l "$tmp/changelog" -S Date)
release_date=$(date -u -d "$changelog_date" +%F)
while IFS= read -r -d '' page; do
  zcat "$page" | grep -q "^\.TH .* \"$release_date\"" || fail "$page is not dated $release_date: $(zcat "$page" | grep '^\.TH')"
done < <(find "$tmp/contents/usr/share/man" -name '*.gz' -print0)

wants=/etc/systemd/system/multi-user.target.wants/arvenza-monitor.service
timer_wants=/etc/systemd/system/timers.target.wants/arvenza-scrub.timer
# Installed with apt-get, this machine's systemd (if any) not running:
# the units are enabled all the same.
apt-get install -y -qq --no-install-recommends "${previous[@]}" >/dev/null
[ -L "$wants" ] || fail "the monitor service is not enabled on installation"
[ -L "$timer_wants" ] || fail "the scheduled verification's timer is not enabled on installation"
[[ " ${names[*]} " != *" arvenza "* ]] || [ -f "$old_autostart" ] || fail "the previous console has no autostart entry"
# An administrator's choice stands across the upgrade.
systemctl disable arvenza-scrub.timer >/dev/null 2>&1
[ ! -e "$timer_wants" ] || fail "systemctl disable left the timer enabled"
apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
for name in "${names[@]}"; do
  [ "$(dpkg-query -W -f='${Version}' "$name")" = "$version" ] || fail "$name was not upgraded to $version"
done
[ ! -e "$timer_wants" ] || fail "the upgrade enabled the timer its administrator disabled"
[ -L "$wants" ] || fail "the upgrade disabled the monitor service"
if [[ " ${names[*]} " == *" arvenza "* ]]; then
  [ ! -e "$old_autostart" ] || fail "the upgrade left the console starting at every login"
  [ -f /usr/share/arvenza/autostart/arvenza.desktop ] || fail "no autostart entry to opt in with"
fi

/usr/bin/arvenzactl --version
# Root's adapter is the service's: read without --adapter.
/usr/bin/arvenza-sim init /var/lib/arvenza/adapter --preset mirror >/dev/null
env -u ARVENZA_ADAPTER /usr/bin/arvenzactl status | grep -q "RAID 1" || fail "root's arvenzactl does not show the service's adapter"
/usr/bin/arvenzactl settings set FileSize 64 >/dev/null
/usr/bin/arvenzactl log add I "package check" >/dev/null
[ -f /etc/arvenza/settings.reg ] && [ -f /var/log/arvenza/RAID.LOG ] || fail "no settings or log of root's"

# Removed: the data stays, the units are masked so no link starts them.
apt-get remove -y -qq "${names[@]}" >/dev/null
[ -d /var/lib/arvenza/adapter ] && [ -f /var/log/arvenza/RAID.LOG ] || fail "the removal took the data along"
[ "$(readlink /etc/systemd/system/arvenza-monitor.service)" = /dev/null ] || fail "the removed service is not masked"
# Purged: nothing of the packages is left.
apt-get purge -y -qq "${names[@]}" >/dev/null
for name in "${names[@]}"; do
  ! installed "$name" || fail "$name is still installed"
done
for path in "${shared_state[@]}" "$wants" "$timer_wants" /etc/systemd/system/arvenza-monitor.service \
  /etc/systemd/system/arvenza-scrub.timer; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after the purge"
done
echo "packages built, checked, installed, upgraded, run, removed and purged: ${names[*]}"

if [ "${ARVENZA_BOOTED_CHECK:-1}" != 0 ]; then
  bash "$here/../tests/install/booted_lifecycle.sh" "$tmp/previous" "$build/packages"
fi
