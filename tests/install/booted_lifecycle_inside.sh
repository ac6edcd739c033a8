#!/usr/bin/env bash
# Runs inside the booted Debian root of booted_lifecycle.sh, as a service
# that waits for the boot to end: installs the previous release, upgrades
# to this build, reinstalls, removes and purges, and checks after each step
# what systemd runs. Writes "passed" to /arvenza-check/result when every
# check held.
set -euo pipefail
check=/arvenza-check
exec > >(tee "$check/output.txt") 2>&1
fail() { echo "FAILED: $*"; systemctl status --no-pager arvenza-monitor.service arvenza-scrub.service 2>&1 | tail -n 30; exit 1; }
step() { echo "== $*"; }
active() { [ "$(systemctl is-active "$1" || true)" = active ]; }
main_pid() { systemctl show -p MainPID --value arvenza-monitor.service; }
# The monitor's program is the installed file, not one dpkg replaced
# (systemd counts the service as started before its exec is done).
runs_installed_program() {
  local pid=$1
  for _ in $(seq 1 100); do
    [ "$pid" -gt 0 ] && [ "$(readlink "/proc/$pid/exe" || true)" = /usr/bin/arvenzactl ] && return 0
    sleep 0.1
  done
  return 1
}
wait_active() {  # unit: active within ten seconds
  for _ in $(seq 1 100); do active "$1" && return 0; sleep 0.1; done
  return 1
}
install_debs() { dpkg -i "$@" >/dev/null 2>&1 || { dpkg -i "$@"; fail "dpkg -i $*"; }; }

systemctl is-system-running --wait >/dev/null || true
# A root kept from an earlier run (ARVENZA_BOOTED_ROOT) starts clean.
dpkg -P arvenza-tools arvenza-sim >/dev/null 2>&1 || true

step "install the previous release: enabled, skipped while there is no adapter"
install_debs "$check"/previous/*.deb
[ "$(systemctl is-enabled arvenza-monitor.service)" = enabled ] || fail "the monitor is not enabled"
[ "$(systemctl is-enabled arvenza-scrub.timer)" = enabled ] || fail "the timer is not enabled"
active arvenza-scrub.timer || fail "the timer was not started"
[ "$(systemctl show -p ConditionResult --value arvenza-monitor.service)" = no ] || fail "the monitor ran without an adapter"
! systemctl is-failed --quiet arvenza-monitor.service || fail "the monitor failed without an adapter"

step "an adapter: the service watches it, root's arvenzactl sees the same"
arvenza-sim init /var/lib/arvenza/adapter --preset mirror >/dev/null
systemctl start arvenza-monitor.service
wait_active arvenza-monitor.service || fail "the monitor does not run on the adapter"
first=$(main_pid)
runs_installed_program "$first" || fail "the monitor is not /usr/bin/arvenzactl"
env -u ARVENZA_ADAPTER arvenzactl status | grep -q "RAID 1" || fail "root's arvenzactl does not see the service's adapter"

step "upgrade: the monitor restarts on the new program"
install_debs "$check"/current/*.deb
wait_active arvenza-monitor.service || fail "the monitor is not running after the upgrade"
second=$(main_pid)
[ "$second" != "$first" ] || fail "the upgrade kept the old monitor process $first"
runs_installed_program "$second" || fail "the upgraded monitor runs a replaced program: $(readlink "/proc/$second/exe")"

step "the scheduled verification: clean, then a mismatch logged, failed and left alone"
log=/var/log/arvenza/RAID.LOG
[ -n "$(systemctl show -p NextElapseUSecRealtime --value arvenza-scrub.timer)" ] || fail "the timer has no next run"
systemctl start arvenza-scrub.service || fail "a clean scheduled verification failed"
grep -q "Array 'RAID_1_0' verifying succeeded." "$log" || fail "no success in the log: $(cat "$log")"
arvenza-sim corrupt 1:2:1 20000 >/dev/null
if systemctl start arvenza-scrub.service 2>/dev/null; then fail "a mismatch did not fail the scheduled verification"; fi
grep -q "^E.*Array 'RAID_1_0' verifying found 1 block mismatched." "$log" || fail "no error in the log: $(cat "$log")"
if arvenzactl verify RAID_1_0 >/dev/null 2>&1; then fail "the scheduled verification repaired the mirror"; fi
arvenzactl verify --fix RAID_1_0 | grep -q "1 block fixed" || fail "verify --fix did not repair"
systemctl reset-failed arvenza-scrub.service
systemctl start arvenza-scrub.service || fail "the scheduled verification fails after the repair"

step "reinstall: restarted again; a disabled timer stays disabled"
systemctl disable --now arvenza-scrub.timer >/dev/null 2>&1
install_debs "$check"/current/*.deb
wait_active arvenza-monitor.service || fail "the monitor is not running after the reinstallation"
third=$(main_pid)
[ "$third" != "$second" ] || fail "--reinstall kept the old monitor process $second"
[ "$(systemctl is-enabled arvenza-scrub.timer || true)" = disabled ] || fail "the reinstallation enabled the disabled timer"
! active arvenza-scrub.timer || fail "the reinstallation started the disabled timer"
systemctl enable --now arvenza-scrub.timer >/dev/null 2>&1

step "remove: stopped, nothing left running, the data kept"
dpkg -r arvenza-tools >/dev/null
! active arvenza-monitor.service || fail "the monitor runs after the removal"
! active arvenza-scrub.timer || fail "the timer runs after the removal"
[ -z "$(pgrep -x arvenzactl || true)" ] || fail "an arvenzactl process is left: $(pgrep -a arvenzactl)"
[ "$(systemctl show -p LoadState --value arvenza-monitor.service)" != loaded ] || fail "systemd still has the removed unit"
[ -f /var/lib/arvenza/adapter/adapter.json ] || fail "the removal took the adapter along"

step "purge: links, state and logs gone"
dpkg -P arvenza-tools arvenza-sim >/dev/null
for path in /etc/systemd/system/multi-user.target.wants/arvenza-monitor.service \
  /etc/systemd/system/timers.target.wants/arvenza-scrub.timer /etc/systemd/system/arvenza-monitor.service \
  /var/lib/arvenza /var/log/arvenza /etc/arvenza; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after the purge"
done
[ "$(systemctl show -p LoadState --value arvenza-monitor.service)" = not-found ] || fail "systemd still knows the purged unit"

echo passed > "$check/result"
echo "every check passed"
