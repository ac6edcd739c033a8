#!/usr/bin/env bash
# Started with the tray switch under a real X server with a notification
# area, the console stays hidden; a double click on its tray icon brings the
# window back. The tray switch followed by one of Qt's own switches
# (-reverse) starts visible: the rule reads the command line as typed.
# Skips (77) where Xvfb, a tray host or xdotool is missing.
set -u
bin=${1:?usage: tray_round_trip.sh BIN_DIR}
for tool in xvfb-run trayer xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/arvenza-tray.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/arvenza-sim" init "$work/adapter" --preset demo --disk-size 16M >/dev/null || exit 1

# The tests run with the offscreen platform; this one needs the X server.
cat > "$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
bin=$1 work=$2
trayer --edge top --align right --widthtype pixel --width 100 --height 24 >/dev/null 2>&1 &
tray=$!
# The console decides at start whether there is a notification area, so
# the tray host must be up first: wait (at most 10 s) for its panel window.
for _ in $(seq 1 50); do
  xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")' && break
  sleep 0.2
done
sleep 1.5  # the panel shows before the tray selection is always claimed
shown_windows() {
  for w in $(xdotool search --onlyvisible --name '^Vantrel Arvenza$' 2>/dev/null); do
    xwininfo -id "$w" | awk '/Width:/ {if ($2 > 100) print "big"}'
  done | wc -l
}

QT_QPA_PLATFORM=xcb ARVENZA_NO_RESTART=1 "$bin/arvenza" --adapter "$work/adapter" --settings "$work/settings.reg" \
  --instance "tray-test-$$" /tray >/dev/null 2>&1 &
console=$!
cleanup() { kill "$console" "$tray" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT

# Wait (at most 15 s) for the icon to be embedded in the notification area.
icon=""
for _ in $(seq 1 75); do
  icon=$(xwininfo -root -tree | awk '/"Vantrel Arvenza": \("arvenza"/ && /22x22/ {print $NF; exit}')
  [ -n "$icon" ] && break
  sleep 0.2
done
if [ -z "$icon" ]; then
  echo "FAIL: no tray icon appeared"
  kill -0 "$console" 2>/dev/null || echo "(the console is not running)"
  xwininfo -root -tree | grep -i -E 'arvenza|panel' | head -8
  exit 1
fi
sleep 1
[ "$(shown_windows)" -eq 0 ] || { echo "FAIL: the window is shown despite the tray switch"; exit 1; }

# The icon's absolute position is printed as +X+Y; click its centre twice.
x=$(echo "$icon" | cut -d+ -f2) y=$(echo "$icon" | cut -d+ -f3)
xdotool mousemove $((x + 11)) $((y + 11)) click --repeat 2 --delay 80 1
for _ in $(seq 1 50); do
  [ "$(shown_windows)" -ge 1 ] && { opened=1; break; }
  sleep 0.2
done
[ "${opened:-0}" -eq 1 ] || { echo "FAIL: the window did not come back after a double click"; exit 1; }
echo "ok: double click on the tray icon opened the window"
kill "$console" 2>/dev/null; wait "$console" 2>/dev/null
for _ in $(seq 1 50); do [ "$(shown_windows)" -eq 0 ] && break; sleep 0.2; done

# The tray switch, then Qt's own -reverse: the last switch decides, so the
# window shows although the notification area is there (its icon is too).
QT_QPA_PLATFORM=xcb ARVENZA_NO_RESTART=1 "$bin/arvenza" --adapter "$work/adapter" --settings "$work/settings.reg" \
  --instance "tray-reverse-$$" -tray -reverse >/dev/null 2>&1 &
console=$!
for _ in $(seq 1 75); do
  if [ "$(shown_windows)" -ge 1 ] && xwininfo -root -tree | grep -q '"Vantrel Arvenza": ("arvenza".*22x22'; then
    echo "ok: -tray -reverse starts visible"
    exit 0
  fi
  sleep 0.2
done
echo "FAIL: -tray -reverse did not start visible with its tray icon"
exit 1
INNER
chmod +x "$work/inner.sh"
timeout 60 xvfb-run -a -s "-screen 0 800x600x24" "$work/inner.sh" "$bin" "$work"
