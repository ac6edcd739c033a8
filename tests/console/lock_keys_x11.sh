#!/usr/bin/env bash
# CAP/NUM/SCRL from the display server: runs the X11 lock-key test of
# test_console under Xvfb. Skips (77) where Xvfb or xdotool is missing.
set -u
bin=${1:?usage: lock_keys_x11.sh BIN_DIR}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a -n $((2300 + $$ % 2000)) -s "-screen 0 800x600x24" \
  "$bin/test_console" --gtest_filter='LockKeysOnX11.DISABLED_*' --gtest_also_run_disabled_tests
