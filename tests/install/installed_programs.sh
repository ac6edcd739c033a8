#!/usr/bin/env bash
# Installs this build to a temporary prefix, and below a DESTDIR, and runs
# the installed programs there with no setting: they find the bundled
# driver, answer --version, never write beside themselves, and a missing
# driver is reported with the paths tried and how to choose one.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
unset ARVENZA_DRIVER ARVENZA_ADAPTER
export ARVENZA_SETTINGS="$tmp/settings.reg"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
configured_driver="$(cache_value CMAKE_INSTALL_PREFIX)/$(cache_value CMAKE_INSTALL_LIBDIR)/arvenza/drivers/libarvenza_sim.so"
fail() { echo "FAILED: $*"; exit 1; }

check_installed() {  # root of the installed tree, prefix the unit must name
  local root=$1 prefix=$2 bin=$1/bin
  for program in arvenzactl arvenza-sim arvenza; do
    [ -x "$bin/$program" ] || { [ "$program" = arvenza ] && continue; fail "$bin/$program not installed"; }
    [ "$("$bin/$program" --version)" = "$program $version" ] || fail "$program --version: $("$bin/$program" --version)"
  done
  local adapter="$tmp/adapter-$RANDOM"
  "$bin/arvenza-sim" init "$adapter" --preset mirror >/dev/null
  "$bin/arvenzactl" --adapter "$adapter" status > "$tmp/status.txt" || fail "status: $(cat "$tmp/status.txt")"
  grep -q "RAID 1" "$tmp/status.txt" || fail "status shows no mirror: $(cat "$tmp/status.txt")"
  "$bin/arvenzactl" --adapter "$adapter" list >/dev/null

  grep -qx "ExecStart=$prefix/bin/arvenzactl monitor \$ARVENZA_MONITOR_ARGS" \
    "$root/lib/systemd/system/arvenza-monitor.service" || fail "the unit does not name $prefix/bin/arvenzactl"
  if [ -x "$bin/arvenza" ]; then
    # The autostart entry is an opt-in: offered, never started for everyone.
    [ ! -e "$root/etc/xdg/autostart/arvenza.desktop" ] || fail "the console starts at every user's login"
    [ -f "$root/share/arvenza/autostart/arvenza.desktop" ] || fail "no autostart entry to opt in with"
    grep -qx "Exec=arvenza /tray" "$root/share/arvenza/autostart/arvenza.desktop" || fail "autostart does not start in the tray"
    for size in 16 22 24 32 48 64 128 256; do
      python3 - "$root/share/icons/hicolor/${size}x${size}/apps/arvenza.png" "$size" <<'PY' || fail "icon ${size}x${size}"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (int(sys.argv[2]),) * 2, (width, height)
PY
    done
    if command -v appstreamcli >/dev/null; then
      appstreamcli validate --no-net "$root/share/metainfo/com.vantrel.arvenza.metainfo.xml" >/dev/null \
        || fail "metainfo: $(appstreamcli validate --no-net "$root/share/metainfo/com.vantrel.arvenza.metainfo.xml")"
    fi
  fi

  # A user's entry goes to the state folder, never beside the program (as
  # root it would go to /var/log/arvenza, which a test leaves alone).
  local state="$tmp/state-$RANDOM" run=()
  mkdir -p "$state"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$state"
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  env XDG_STATE_HOME="$state" ARVENZA_SETTINGS="$state/settings.reg" "${run[@]}" \
    "$bin/arvenzactl" log add I "installed entry" >/dev/null
  grep -q "installed entry" "$state/arvenza/RAID.LOG" || fail "the entry is not in the state folder"
  [ ! -e "$bin/RAID.LOG" ] || fail "an installed program wrote beside itself"

  # Without the bundled driver: every path tried, and how to choose another
  # (unless the configured prefix has one of its own).
  local library
  library=$(find "$root" -name libarvenza_sim.so)
  [ -n "$library" ] || fail "no driver installed below $root"
  [ ! -e "$configured_driver" ] || return 0
  rm "$library"
  if "$bin/arvenzactl" --adapter "$adapter" status 2> "$tmp/error.txt" >/dev/null; then fail "status without a driver"; fi
  for word in "$library" "$configured_driver" "--driver" "ARVENZA_DRIVER"; do
    grep -qF -- "$word" "$tmp/error.txt" || fail "the error lacks '$word': $(cat "$tmp/error.txt")"
  done
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
check_installed "$tmp/prefix" "$tmp/prefix"
DESTDIR="$tmp/dest" cmake --install "$build" --prefix /opt/arvenza >/dev/null
check_installed "$tmp/dest/opt/arvenza" /opt/arvenza
echo "installed programs ran from $tmp/prefix and below DESTDIR $tmp/dest"
