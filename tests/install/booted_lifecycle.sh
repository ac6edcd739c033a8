#!/usr/bin/env bash
# The packages' life under a real systemd: a minimal Debian 12 root made
# with debootstrap from Debian's mirror, booted with systemd-nspawn, runs
# booted_lifecycle_inside.sh as a service of its own and powers off; its
# result comes back through a file in the root.
#   booted_lifecycle.sh PREVIOUS_DEBS_DIR CURRENT_DEBS_DIR
# Needs root, debootstrap and systemd-nspawn (tools/packages.txt lists
# them). ARVENZA_BOOTED_ROOT keeps the root in that folder between runs.
set -euo pipefail
previous=$(realpath "$1")
current=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
mirror=${ARVENZA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
boot_timeout=600   # seconds for the boot, the whole lifecycle and the poweroff
fail() { echo "booted lifecycle FAILED: $*"; exit 1; }
for tool in debootstrap systemd-nspawn; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
root=${ARVENZA_BOOTED_ROOT:-$work/root}

# The packages with units and their driver (the console has no unit and
# would bring Qt along). Whatever they depend on comes along, so the root
# needs no mirror once it is made.
packages=(arvenza-tools arvenza-sim)
debs_of() { for name in "${packages[@]}"; do ls "$1/${name}_"*.deb; done; }
mapfile -t current_debs < <(debs_of "$current")
mapfile -t previous_debs < <(debs_of "$previous")
mapfile -t depends < <(for deb in "${current_debs[@]}"; do dpkg-deb -f "$deb" Depends; done |
  tr ',' '\n' | sed 's/[[:space:]]*(.*//; s/[[:space:]]//g; s/|.*//' | grep -v '^arvenza' | sort -u | grep .)
include=$(IFS=,; echo "systemd,systemd-sysv,dbus,procps,${depends[*]}")
started=$(date +%s)
if [ ! -x "$root/lib/systemd/systemd" ]; then
  debootstrap --variant=minbase --include="$include" bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 \
    || { tail -n 20 "$work/debootstrap.log"; fail "debootstrap"; }
fi
made=$(date +%s)

rm -rf "$root/arvenza-check"
mkdir -p "$root/arvenza-check/previous" "$root/arvenza-check/current"
cp "${previous_debs[@]}" "$root/arvenza-check/previous/"
cp "${current_debs[@]}" "$root/arvenza-check/current/"
cp "$here/booted_lifecycle_inside.sh" "$root/arvenza-check/"
cat > "$root/etc/systemd/system/arvenza-check.service" <<'EOF'
[Unit]
Description=The packages' lifecycle check
After=basic.target

[Service]
Type=simple
ExecStart=/bin/bash /arvenza-check/booted_lifecycle_inside.sh
StandardOutput=journal+console
StandardError=inherit
ExecStopPost=/bin/systemctl --no-block poweroff

[Install]
WantedBy=multi-user.target
EOF
ln -sf /etc/systemd/system/arvenza-check.service "$root/etc/systemd/system/multi-user.target.wants/arvenza-check.service"

timeout "$boot_timeout" systemd-nspawn -q -D "$root" --register=no --keep-unit -b > "$work/boot.log" 2>&1 </dev/null \
  || { tail -n 40 "$work/boot.log"; fail "the container did not boot and power off in $boot_timeout s"; }
booted=$(date +%s)
cat "$root/arvenza-check/output.txt" 2>/dev/null || true
[ "$(cat "$root/arvenza-check/result" 2>/dev/null)" = passed ] || { tail -n 40 "$work/boot.log"; fail "see above"; }
echo "booted lifecycle passed: root made in $((made - started)) s, booted, checked and powered off in $((booted - made)) s"
