#!/usr/bin/env bash
# The reboot offers through the real console under an X server, answered
# with real key presses: Enter on the offer after a deletion is No (nothing
# more is shown, no restart is asked for); Yes on the simulated adapter
# only says that the adapter applies changes at once. The restart service
# cannot reach the machine: the real one refuses under ARVENZA_NO_RESTART
# and its system bus is a socket that does not exist.
# Skips (77) where Xvfb or xdotool is missing.
set -u
bin=${1:?usage: restart_offer_keys.sh BIN_DIR}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/arvenza-restart.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/arvenza-sim" init "$work/adapter" --preset demo --disk-size 16M >/dev/null || exit 1
for pair in "1:1:1 1:1:2" "1:2:1 1:2:2"; do
  # shellcheck disable=SC2086
  ARVENZA_NO_RESTART=1 "$bin/arvenzactl" --adapter "$work/adapter" --settings "$work/settings.reg" \
    create raid1 $pair --yes >/dev/null 2>&1 || { echo "FAIL: could not make the mirrors"; exit 1; }
done

cat > "$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
bin=$1 work=$2
QT_QPA_PLATFORM=xcb ARVENZA_NO_RESTART=1 DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" \
  "$bin/arvenza" --adapter "$work/adapter" --settings "$work/settings.reg" --instance "restart-test-$$" \
  >"$work/console.log" 2>&1 &
console=$!
trap 'kill "$console" 2>/dev/null; wait 2>/dev/null' EXIT
# Waits (at most 10 s) until a window named $1 is shown or, with "gone", none.
wait_window() {
  for _ in $(seq 1 50); do
    if [ "${2:-}" = gone ]; then
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    else
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
    fi
    sleep 0.2
  done
  return 1
}
shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
wait_window 'Vantrel Arvenza' || { echo "FAIL: the console did not show"; exit 1; }
sleep 1
# No window manager gives the focus back when a box closes: the test does.
focus_console() {
  xdotool search --onlyvisible --name '^Vantrel Arvenza$' windowfocus --sync 2>/dev/null
  sleep 0.5
}
# Deletes the array selected in the Array tree and answers the reboot offer with $1.
delete_and_answer() {
  focus_console
  xdotool key alt+c
  sleep 0.3
  xdotool key d
  wait_window Warning || { echo "FAIL: Delete asked nothing"; exit 1; }
  xdotool key alt+y
  wait_window Warning gone || { echo "FAIL: the warning stayed"; exit 1; }
  wait_window Confirmation || { echo "FAIL: no reboot offer after the deletion"; exit 1; }
  xdotool key "$1"
  wait_window Confirmation gone || { echo "FAIL: the reboot offer stayed after $1"; exit 1; }
}

delete_and_answer Return
sleep 1
shown Information && { echo "FAIL: Enter on the reboot offer answered Yes"; exit 1; }
shown Error && { echo "FAIL: Enter on the reboot offer tried to restart"; exit 1; }
echo "ok: Enter on the reboot offer is No"

delete_and_answer alt+y
wait_window Information || { echo "FAIL: Yes on the simulated adapter said nothing"; exit 1; }
shown Error && { echo "FAIL: Yes on the simulated adapter tried to restart"; exit 1; }
xdotool key Return
wait_window Information gone || { echo "FAIL: the note stayed"; exit 1; }
kill -0 "$console" 2>/dev/null || { echo "FAIL: the console ended"; exit 1; }
echo "ok: Yes on the simulated adapter says it applies changes at once"
INNER
chmod +x "$work/inner.sh"
timeout 90 xvfb-run -a -n $((4300 + $$ % 2000)) -s "-screen 0 1024x768x24" "$work/inner.sh" "$bin" "$work"
rc=$?
[ "$rc" -eq 0 ] || { echo "console output:"; cat "$work/console.log"; }
# Both mirrors are gone: the keys reached the console, and it lives on.
left=$("$bin/arvenzactl" --adapter "$work/adapter" --settings "$work/settings.reg" list 2>&1 | grep -c '(RAID 1)')
[ "$rc" -ne 0 ] || [ "$left" -eq 0 ] || { echo "FAIL: $left mirrors are left"; exit 1; }
exit "$rc"
