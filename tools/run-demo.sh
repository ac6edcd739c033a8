#!/usr/bin/env bash
# Starts the console on the simulated adapter, creating the demo adapter on
# first use. Without a display the command-line front end shows it instead.
set -euo pipefail
bin=${1:-build/bin}
adapter=${ARVENZA_ADAPTER:-${XDG_DATA_HOME:-$HOME/.local/share}/arvenza/adapter}
if [ ! -e "$adapter/adapter.json" ]; then
  "$bin/arvenza-sim" init "$adapter" --preset demo --disk-size 40G
fi
export ARVENZA_ADAPTER="$adapter"
if [ -x "$bin/arvenza" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$bin/arvenza" --adapter "$adapter"
fi
echo "(no display: showing the adapter with arvenzactl)"
"$bin/arvenzactl" --adapter "$adapter" list
"$bin/arvenzactl" --adapter "$adapter" controllers
