#!/usr/bin/env bash
# Runs each fuzz target of BUILD_DIR for SECONDS over its seed corpus in
# fuzz/corpus/<name>/ (read only: what a run finds goes to a temporary
# corpus). A crash leaves its input in BUILD_DIR/fuzz-crashes/ and fails.
set -euo pipefail
build=${1:?usage: run-fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
crashes="$build/fuzz-crashes"
mkdir -p "$crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for seeds in "$here"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  program="$build/bin/fuzz_$name"
  [ -x "$program" ] || { echo "run-fuzz: $program is not built" >&2; exit 1; }
  mkdir -p "$work/$name"
  echo "== fuzz_$name: $seconds s"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$crashes/$name-" "$work/$name" "$seeds" \
      >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    echo "run-fuzz: fuzz_$name found a fault; its input is in $crashes/" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
  fi
done
exit $status
