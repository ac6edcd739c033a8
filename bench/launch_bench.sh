#!/usr/bin/env bash
# The console's launch: from starting `arvenza` to its main window on the
# screen (mapped and named "Vantrel Arvenza"), on a simulated adapter under
# a private Xvfb. The splash stays at least 2000 ms, so 2000 ms is the
# floor; anything above it is start-up work the splash did not hide.
# Usage: bench/launch_bench.sh BUILD/bin [RUNS] [PRESET]
# Skips (exit 0 with a note) where Xvfb or xdotool is missing.
set -euo pipefail
bin="$(cd "${1:?usage: launch_bench.sh BUILD/bin [RUNS] [PRESET]}" && pwd)"
runs="${2:-5}"
preset="${3:-demo}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "launch: skipped ($tool is not installed)"; exit 0; }
done
work="$(mktemp -d)"
display=":$((5400 + $$ % 2000))"
xvfb=""
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
"$bin/arvenza-sim" init "$work/adapter" --preset "$preset" --disk-size 64M >/dev/null
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The window search polls every few milliseconds, for 20 s at most.
max_polls=4000
times=()
splashes=()
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  ARVENZA_NO_RESTART=1 "$bin/arvenza" --adapter "$work/adapter" --settings "$work/settings-$run.reg" \
    --instance "bench-$$-$run" >"$work/console-$run.log" 2>&1 &
  console=$!
  shown=""
  splash=""
  for _ in $(seq "$max_polls"); do
    # The splash is the program's first window on the screen.
    if [[ -z "$splash" ]] && xdotool search --onlyvisible --class '^arvenza$' >/dev/null 2>&1; then
      splash=$(date +%s%N)
    fi
    if xdotool search --onlyvisible --name '^Vantrel Arvenza$' >/dev/null 2>&1; then
      shown=$(date +%s%N)
      break
    fi
    sleep 0.005
  done
  kill "$console" 2>/dev/null || true
  wait "$console" 2>/dev/null || true
  if [[ -z "$shown" ]]; then
    echo "launch: run $run: no window within 20 s" >&2
    cat "$work/console-$run.log" >&2
    exit 1
  fi
  times+=($(( (shown - start) / 1000000 )))
  splashes+=($(( (${splash:-$shown} - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( ${#sorted[@]} / 2 ))]}
splash_sorted=($(printf '%s\n' "${splashes[@]}" | sort -n))
splash_median=${splash_sorted[$(( ${#splash_sorted[@]} / 2 ))]}
echo "launch -> window ($preset adapter, $runs runs): median ${median} ms, min ${sorted[0]} ms, max ${sorted[-1]} ms (all: ${times[*]} ms)"
echo "  launch -> splash: median ${splash_median} ms (the toolkit's own start); splash -> window: $(( median - splash_median )) ms, goal 2000 ms"
