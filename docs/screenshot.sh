#!/usr/bin/env bash
# Takes docs/window.png: the conversion test window on a virtual display.
# IceWM draws the frame when it is installed: it honours the window's wish
# for a close box only, and is given a title font with Japanese glyphs.
# With xdotool the second bitmap is chosen and the JPEG button pressed, so
# that the preview shows; the program runs from a copy in a temporary
# folder so that its output lands there. Needs xvfb-run and ImageMagick.
#   docs/screenshot.sh [path/to/henkan]
set -euo pipefail
cd "$(dirname "$0")/.."
henkan=$(realpath "${1:-build/bin/henkan}")
out=$(realpath docs)/window.png
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
cp "$henkan" "$(dirname "$henkan")"/50[23]_*bit.bmp "$config/"
cat >"$config/preferences" <<'PREFS'
TitleFontNameXft="IPAPGothic:size=10"
ShowTaskBar=0
DesktopBackgroundColor="rgb:3A/6E/A5"
PREFS

xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" bash -c '
  if command -v icewm >/dev/null; then ICEWM_PRIVCFG="$3" icewm >/dev/null 2>&1 & sleep 2; fi
  "$3/henkan" 2>/dev/null &
  app=$!
  sleep 2
  if command -v xdotool >/dev/null; then
    window=$(xdotool search --name "画像形式の変換テスト" | head -1)
    xdotool mousemove --window "$window" 30 38 click 1 sleep 0.5 mousemove --window "$window" 60 68 click 1 sleep 1
  fi
  import -window root "$2"
  kill $app
' screenshot "$henkan" "$out" "$config"
# Only the window: the plain desktop around it goes.
convert "$out" -trim +repage "$out"
echo "wrote $out"
