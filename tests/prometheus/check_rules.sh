#!/bin/sh
# The shipped alerting rules pass `promtool check rules` and their unit
# tests, and what `arvenzactl metrics` writes passes `promtool check
# metrics`. Exit 77 (skipped) where promtool is not installed.
# Arguments: SOURCE_DIR BIN_DIR
set -eu
source_dir=$1
bin_dir=$2
command -v promtool >/dev/null 2>&1 || { echo "promtool is not installed (Debian package prometheus)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
promtool check rules "$source_dir/cli/res/prometheus/arvenza-rules.yml"
cd "$source_dir/tests/prometheus"
promtool test rules arvenza-rules-test.yml
# Each alert's runbook_url points at its own section of docs/alerts.md.
awk '/^ *- alert:/ { alert = $3 } /^ *- record:/ { alert = "" }
     /runbook_url:/ { print alert, $2 }' "$source_dir/cli/res/prometheus/arvenza-rules.yml" >"$work/runbooks"
alerts=$(grep -c '^ *- alert:' "$source_dir/cli/res/prometheus/arvenza-rules.yml")
[ "$(wc -l <"$work/runbooks")" -eq "$alerts" ] || { echo "an alert has no runbook_url"; exit 1; }
while read -r alert url; do
    anchor=$(printf '%s' "$alert" | tr 'A-Z' 'a-z')
    [ "$url" = "\"file:///usr/share/doc/arvenza-tools/alerts.md#$anchor\"" ] || { echo "$alert: runbook_url $url"; exit 1; }
    grep -q "^## $alert\$" "$source_dir/docs/alerts.md" || { echo "docs/alerts.md has no section $alert"; exit 1; }
done <"$work/runbooks"
for preset in mirror raid01 degraded demo; do
    "$bin_dir/arvenza-sim" init "$work/$preset" --preset "$preset" --disk-size 8M >/dev/null
    "$bin_dir/arvenzactl" --adapter "$work/$preset" metrics >"$work/$preset.prom"
    promtool check metrics <"$work/$preset.prom"
done
echo "rules, rule tests and metrics are clean"
