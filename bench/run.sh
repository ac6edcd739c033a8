#!/usr/bin/env bash
# Runs the benchmarks from a build's bin folder: bash bench/run.sh BUILD/bin
# Builds nothing. Extra arguments go to the mirror benchmark
# (--sizes 256M,1G,4G, --runs 3, --no-sparse, --keep). ARVENZA_BENCH=log,tree
# runs only those (names: log, viewer, tree, scale, launch, event, mail, mirror,
# md; md boots a VM, skipped where qemu is missing).
set -euo pipefail
bin="${1:?usage: bench/run.sh BUILD/bin [options]}"
shift
bin="$(cd "$bin" && pwd)"
source="$(cd "$(dirname "$0")/.." && pwd)"
for tool in arvenza_bench_mirror arvenza_bench_log arvenza_bench_event arvenza_bench_mail arvenza-sim arvenzactl libarvenza_sim.so; do
  if [[ ! -e "$bin/$tool" ]]; then
    echo "bench/run.sh: $bin/$tool is missing; build first (make build)" >&2
    exit 1
  fi
done
wanted="${ARVENZA_BENCH:-log,viewer,tree,scale,launch,event,mail,mirror,md}"
runs() { [[ ",$wanted," == *",$1,"* ]]; }
if runs log; then
  echo "== event log"
  "$bin/arvenza_bench_log" --bin "$bin"
fi
if runs viewer && [[ -e "$bin/arvenza_bench_log_viewer" ]]; then
  echo "== event log viewer"
  "$bin/arvenza_bench_log_viewer"
fi
if runs tree && [[ -e "$bin/arvenza_bench_tree" ]]; then
  echo "== device trees"
  "$bin/arvenza_bench_tree" --bin "$bin"
fi
if runs scale && [[ -e "$bin/arvenza_bench_scale" ]]; then
  echo "== command line by adapter size"
  "$bin/arvenza_bench_scale" --bin "$bin"
fi
if runs launch && [[ -e "$bin/arvenza" ]]; then
  echo "== console launch"
  bash "$source/bench/launch_bench.sh" "$bin"
fi
if runs event; then
  echo "== failure wait"
  "$bin/arvenza_bench_event" --bin "$bin"
fi
if runs mail; then
  echo "== alert mail"
  "$bin/arvenza_bench_mail" --sink "$source/tests/mail/smtp_sink.py"
fi
if runs mirror; then
  echo "== mirror copies"
  "$bin/arvenza_bench_mirror" --bin "$bin" "$@"
fi
if runs md; then
  echo "== md rebuild through the block calls (VM)"
  if command -v qemu-system-x86_64 >/dev/null && [[ -e "$bin/libarvenza_md.so" ]]; then
    bash "$source/tests/md/vm/vm-test.sh" "$bin/.." bench
    grep -a "md-bench:" "$bin/../vm-test/bench/bench.log" || true
  else
    echo "skipped: no qemu-system-x86_64 (make deps installs it) or no libarvenza_md.so"
  fi
fi
