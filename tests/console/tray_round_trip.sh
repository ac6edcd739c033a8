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
# The notification area's owner is asked of the X server through libX11.
py=/usr/bin/python3
[ -x "$py" ] || py=$(command -v python3) || { echo "skipped: python3 is not installed"; exit 77; }
export py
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
# the tray host must be up first: wait (at most 30 s: a loaded machine
# starts it late) for its panel window.
for _ in $(seq 1 150); do
  xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")' && break
  sleep 0.2
done
xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")' || { echo "FAIL: the tray host showed no panel"; exit 1; }
# The panel shows before the tray host claims the notification area's
# selection, and the console looks for that selection's owner: wait (at most
# 10 s) for the owner itself, which a loaded machine may claim late.
tray_claimed() {
  "$py" -c '
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
' 2>/dev/null
}
claimed=0
for _ in $(seq 1 50); do
  tray_claimed && { claimed=1; break; }
  sleep 0.2
done
[ "$claimed" -eq 1 ] || { echo "FAIL: the tray host never claimed the notification area"; exit 1; }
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

# The icon's window is named before the tray host takes it in: it counts as
# embedded once it is viewable inside the host's window and has stopped
# moving. Prints its absolute position as "X Y".
icon_place() {
  local info
  xwininfo -id "$1" -children 2>/dev/null | grep -q 'Parent window id: .*(the root window)' && return 1
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  grep -q 'Map State: IsViewable' <<<"$info" || return 1
  awk '/Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF} END {print x, y}' <<<"$info"
}
# Wait (at most 15 s) for the icon to be embedded in the notification area.
icon="" place="" last=""
for _ in $(seq 1 75); do
  [ -n "$icon" ] || icon=$(xwininfo -root -tree | awk '/"Vantrel Arvenza": \("arvenza"/ && /22x22/ {print $1; exit}')
  if [ -n "$icon" ]; then
    place=$(icon_place "$icon") || place=""
    [ -n "$place" ] && [ "$place" = "$last" ] && break
    last=$place
  fi
  place=""
  sleep 0.2
done
if [ -z "$place" ]; then
  echo "FAIL: no tray icon appeared in the notification area"
  kill -0 "$console" 2>/dev/null || echo "(the console is not running)"
  xwininfo -root -tree | grep -i -E 'arvenza|panel' | head -8
  exit 1
fi
sleep 1
[ "$(shown_windows)" -eq 0 ] || { echo "FAIL: the window is shown despite the tray switch"; exit 1; }

# Click the icon's centre twice, where it is now.
place=$(icon_place "$icon") || { echo "FAIL: the tray icon left the notification area"; exit 1; }
read -r x y <<<"$place"
xdotool mousemove $((x + 11)) $((y + 11)) click --repeat 2 --delay 80 1
for _ in $(seq 1 50); do
  [ "$(shown_windows)" -ge 1 ] && { opened=1; break; }
  sleep 0.2
done
[ "${opened:-0}" -eq 1 ] || {
  echo "FAIL: the window did not come back after a double click at $x,$y"
  xwininfo -root -tree | grep -i -E 'arvenza|panel' | head -8
  exit 1
}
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
# xvfb-run -a searches for a free display from :99 on, as every other
# caller does, racily: start the search elsewhere, spread by our process id.
timeout 120 xvfb-run -a -n $((200 + $$ % 2000)) -s "-screen 0 800x600x24" "$work/inner.sh" "$bin" "$work"
