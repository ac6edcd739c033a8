#!/usr/bin/env bash
# A disk failure reaches the desktop's notification service: the console,
# under a real X server with a session bus and a real notification daemon,
# raises a critical notification naming the failed disk.
# Skips (77) where Xvfb, a session bus or the daemon is missing.
set -u
bin=${1:?usage: desktop_notification.sh BIN_DIR}
for tool in xvfb-run dbus-run-session dbus-monitor dunst dunstctl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/arvenza-notify.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/arvenza-sim" init "$work/adapter" --preset mirror --disk-size 16M >/dev/null || exit 1

cat > "$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
bin=$1 work=$2
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$work/calls.txt" 2>/dev/null &
spy=$!
dunst -config /dev/null >"$work/dunst.txt" 2>&1 &
daemon=$!
console=""
cleanup() { kill $console "$daemon" "$spy" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
# The daemon owns its bus name once it is ready (at most 10 s).
for _ in $(seq 1 50); do dunstctl is-paused >/dev/null 2>&1 && break; sleep 0.2; done
dunstctl is-paused >/dev/null 2>&1 || { echo "FAIL: the notification daemon did not start"; cat "$work/dunst.txt"; exit 1; }

QT_QPA_PLATFORM=xcb ARVENZA_NO_RESTART=1 ARVENZA_LOCK_DIR="$work/locks" "$bin/arvenza" --adapter "$work/adapter" \
  --settings "$work/settings.reg" --instance "notify-test-$$" /tray >"$work/console.txt" 2>&1 &
console=$!
# The console is up once its window exists (at most 15 s); the failure is
# injected after that.
for _ in $(seq 1 75); do
  xdotool search --name '^Vantrel Arvenza$' >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 1
"$bin/arvenza-sim" --adapter "$work/adapter" fail 1:1:1 >/dev/null || {
  echo "FAIL: could not fail the disk"; exit 1; }
for _ in $(seq 1 75); do
  grep -q 'Disk at Controller1-Channel1-Device1 failed' "$work/calls.txt" && [ "$(dunstctl count displayed 2>/dev/null || echo 0)" -ge 1 ] && break
  sleep 0.2
done
grep -q 'Disk at Controller1-Channel1-Device1 failed' "$work/calls.txt" || {
  echo "FAIL: no notification named the failed disk"; cat "$work/calls.txt"; exit 1; }
grep -q '"urgency"' "$work/calls.txt" || { echo "FAIL: the notification has no urgency"; exit 1; }
[ "$(dunstctl count displayed)" -ge 1 ] || { echo "FAIL: the daemon shows no notification"; exit 1; }
echo "ok: the failure reached the notification daemon"
INNER
chmod +x "$work/inner.sh"
timeout 60 xvfb-run -a -n $((2300 + $$ % 2000)) -s "-screen 0 800x600x24" dbus-run-session -- "$work/inner.sh" "$bin" "$work"
