#!/usr/bin/env bash
# The installed monitor unit names the installed program, verifies, and
# keeps its sandbox: an exposure of at most 3.0 in systemd's own scoring.
set -euo pipefail
build=$1
max_exposure=30   # tenths: systemd-analyze's --threshold scale
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" --component tools >/dev/null
unit="$tmp/prefix/lib/systemd/system/arvenza-monitor.service"
grep -qx "ExecStart=$tmp/prefix/bin/arvenzactl monitor \$ARVENZA_MONITOR_ARGS" "$unit" \
  || { echo "ExecStart does not name the installed program:"; grep ExecStart "$unit"; exit 1; }
# The man page named in Documentation= is not installed on this machine.
systemd-analyze verify --man=no "$unit"
systemd-analyze security --offline=yes --threshold=$max_exposure "$unit" | tail -n 1
