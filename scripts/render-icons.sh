#!/usr/bin/env bash
# Renders the workbench's icon sizes from its vector source (run by hand after
# changing the SVG; needs librsvg2-bin). The console's PNGs are drawn by
# tarvolink-track-artwork.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" apps/TarvolinkControl/tarvolink-control.svg \
    -o "workbench/resources/tarvolink-control-$size.png"
done
