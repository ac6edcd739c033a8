#!/usr/bin/env bash
# Runs the benchmarks from a build's bin folder: bash bench/run.sh BUILD/bin
# Builds nothing. Extra arguments go to the mirror benchmark
# (--disk-size 1G, --runs 3, --keep).
set -euo pipefail
bin="${1:?usage: bench/run.sh BUILD/bin [options]}"
shift
bin="$(cd "$bin" && pwd)"
for tool in arvenza_bench_mirror arvenza-sim libarvenza_sim.so; do
  if [[ ! -e "$bin/$tool" ]]; then
    echo "bench/run.sh: $bin/$tool is missing; build first (make build)" >&2
    exit 1
  fi
done
exec "$bin/arvenza_bench_mirror" --bin "$bin" "$@"
