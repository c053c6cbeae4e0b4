#!/usr/bin/env bash
# Pictures of the console's tabs for the README, made by the release
# build of TarvolinkTrack under a virtual X server against the virtual unit
# (a short drive from docs/screenshots/console.scenario, the unit's sample
# trips and a few named places):
#   docs/screenshots/console-main.png, -status.png, -settings.png, -trips.png, -map.png
# The map's tiles are drawn by map_tile_folder into a folder (a file: tile
# template), so no tile server is asked.
# Needs xvfb-run; ImageMagick's convert, where present, makes the files small.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/screenshots
program=build/release/apps/TarvolinkTrack/TarvolinkTrack
tiles=build/release/tests/console/qt/map_tile_folder
if [ ! -x "$program" ] || [ ! -x "$tiles" ]; then
  cmake --build build/release --target TarvolinkTrack map_tile_folder
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh user: the places named below, default settings.
mkdir -p "$work/data/Tarvolink" "$work/config"
cat > "$work/data/Tarvolink/coords.txt" <<'NAMES'
Home,58.377600,26.729000
Office,58.386100,26.742800
Gym,58.365450,26.694200
NAMES
QT_QPA_PLATFORM=offscreen "$tiles" "$work/tiles" 58.3776 26.7290 6
mkdir -p "$work/config/Tarvolink"
printf '[map]\ntileTemplate=file://%s/tiles/{z}/{x}/{y}.png\n' "$work" > "$work/config/Tarvolink/TarvolinkTrack.conf"

XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$program" --virtual-unit=scenario="$PWD/$out/console.scenario" --screenshot="$work/shots"

mkdir -p "$out"
for tab in main status settings trips map; do
  if command -v convert >/dev/null; then
    convert "$work/shots/console-$tab.png" -strip -colors 256 -define png:compression-level=9 "$out/console-$tab.png"
  else
    cp "$work/shots/console-$tab.png" "$out/console-$tab.png"
  fi
  echo "screenshots-console: $out/console-$tab.png"
done
