#!/usr/bin/env bash
# Takes docs/report.png: the --html page of both test bitmaps as headless
# Chromium shows it, its zoom on the sun's edge.
#   docs/report-screenshot.sh [path/to/bin]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/bin}")
out=$(realpath docs)/report.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/henkan-convert" --html "$work/report.html" -f all -o "$work" \
  "$bin/503_24bit.bmp" "$bin/502_32bit.bmp" >/dev/null
sandbox=()
[[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu "${sandbox[@]}" --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars \
  --window-size=1200,1400 --virtual-time-budget=5000 --screenshot="$out" "file://$work/report.html#zoom=106,46" 2>/dev/null
echo "wrote $out"
