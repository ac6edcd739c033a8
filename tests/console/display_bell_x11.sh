#!/usr/bin/env bash
# The alarm's fallback bell: runs the X11 bell test of test_console under
# Xvfb. Skips (77) where Xvfb is missing.
set -u
bin=${1:?usage: display_bell_x11.sh BIN_DIR}
command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is not installed"; exit 77; }
QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a -n $((6400 + $$ % 2000)) -s "-screen 0 800x600x24" \
  "$bin/test_console" --gtest_filter='DisplayBellOnX11.DISABLED_*' --gtest_also_run_disabled_tests
