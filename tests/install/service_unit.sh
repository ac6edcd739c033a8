#!/usr/bin/env bash
# The installed units (the monitor, the scheduled verification and its
# timer) name the installed program, verify, and the two services keep
# their sandbox: an exposure of at most 3.0 in systemd's own scoring.
set -euo pipefail
build=$1
max_exposure=30   # tenths: systemd-analyze's --threshold scale
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" --component tools >/dev/null
units="$tmp/prefix/lib/systemd/system"
expect_exec() {  # unit, the command after the program
  grep -qxF "ExecStart=$tmp/prefix/bin/arvenzactl $2" "$units/$1" \
    || { echo "$1: ExecStart does not name the installed program:"; grep ExecStart "$units/$1"; exit 1; }
}
expect_exec arvenza-monitor.service 'monitor $ARVENZA_MONITOR_ARGS'
expect_exec arvenza-scrub.service 'verify --all'
grep -qx 'WantedBy=timers.target' "$units/arvenza-scrub.timer" || { echo "the timer is not enabled by timers.target"; exit 1; }
# The scheduled verification only checks: it never repairs on its own.
if grep '^ExecStart=' "$units/arvenza-scrub.service" | grep -q -- '--fix'; then echo "the scheduled verification repairs"; exit 1; fi
# Only the monitor owns the runtime folder: systemd removes it when its unit stops.
[ "$(grep -l '^RuntimeDirectory=' "$units"/*.service)" = "$units/arvenza-monitor.service" ] \
  || { echo "RuntimeDirectory= outside the monitor's unit"; exit 1; }
# The man page named in Documentation= is not installed on this machine.
systemd-analyze verify --man=no "$units/arvenza-monitor.service" "$units/arvenza-scrub.service" "$units/arvenza-scrub.timer"
for service in arvenza-monitor.service arvenza-scrub.service; do
  systemd-analyze security --offline=yes --threshold=$max_exposure "$units/$service" | tail -n 1
done
