#!/usr/bin/env bash
# Takes docs/window.png: the conversion test window on a virtual display,
# with a picture opened from the command line (the program's icon, a PNG
# with alpha, drawn over the window's colour). IceWM draws the frame when
# it is installed: it honours the window's wish for a close box only, and
# is given a title font with Japanese glyphs. The program runs from a copy
# in a temporary folder, so that nothing lands beside the build. Needs
# xvfb-run and ImageMagick.
#   docs/screenshot.sh [path/to/henkan [picture]]
set -euo pipefail
cd "$(dirname "$0")/.."
henkan=$(realpath "${1:-build/bin/henkan}")
picture=$(realpath "${2:-$(dirname "$henkan")/../icons/128x128/apps/henkan.png}")
out=$(realpath docs)/window.png
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
cp "$henkan" "$(dirname "$henkan")"/50[23]_*bit.bmp "$config/"
cp "$picture" "$config/picture.png"
cat >"$config/preferences" <<'PREFS'
TitleFontNameXft="IPAPGothic:size=10"
ShowTaskBar=0
DesktopBackgroundColor="rgb:3A/6E/A5"
PREFS

xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" bash -c '
  if command -v icewm >/dev/null; then ICEWM_PRIVCFG="$3" icewm >/dev/null 2>&1 & sleep 2; fi
  "$3/henkan" "$3/picture.png" 2>/dev/null &
  app=$!
  sleep 3
  import -window root "$2"
  kill $app
' screenshot "$henkan" "$out" "$config"
# Only the window: the plain desktop around it goes.
convert "$out" -trim +repage "$out"
echo "wrote $out"
