#!/usr/bin/env bash
# Pictures of the console's four tabs for the README, made by the release
# build of TarvolinkTrack under a virtual X server against the virtual unit
# (a short drive from docs/screenshots/console.scenario, the unit's sample
# trips and a few named places):
#   docs/screenshots/console-main.png, -status.png, -settings.png, -trips.png
# Needs xvfb-run; ImageMagick's convert, where present, makes the files small.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/screenshots
program=build/release/apps/TarvolinkTrack/TarvolinkTrack
if [ ! -x "$program" ]; then
  cmake --build build/release --target TarvolinkTrack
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

XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$program" --virtual-unit=scenario="$PWD/$out/console.scenario" --screenshot="$work/shots"

mkdir -p "$out"
for tab in main status settings trips; do
  if command -v convert >/dev/null; then
    convert "$work/shots/console-$tab.png" -strip -colors 256 -define png:compression-level=9 "$out/console-$tab.png"
  else
    cp "$work/shots/console-$tab.png" "$out/console-$tab.png"
  fi
  echo "screenshots-console: $out/console-$tab.png"
done
