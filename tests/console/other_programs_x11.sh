#!/usr/bin/env bash
# The console beside other programs: runs the X11 tests of test_console
# under Xvfb, where xdotool presses real keys. Skips (77) where Xvfb or
# xdotool is missing.
set -u
bin=${1:?usage: other_programs_x11.sh BIN_DIR}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
QT_QPA_PLATFORM=xcb ARVENZA_NO_RESTART=1 timeout 150 xvfb-run -a -n $((4400 + $$ % 2000)) -s "-screen 0 1024x768x24" \
  "$bin/test_console" --gtest_filter='OtherPrograms.DISABLED_*' --gtest_also_run_disabled_tests
