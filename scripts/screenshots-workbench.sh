#!/usr/bin/env bash
# Takes the README's workbench screenshots under a virtual X server. Builds
# nothing: run "bash scripts/build.sh release" first.
#   docs/screenshots/workbench-coding.png     a coloured script on "Coding"
#   docs/screenshots/workbench-debugging.png  "Debugging" during a run
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/release/apps/TarvolinkControl/TarvolinkControl
if [ ! -x "$program" ]; then
  echo "screenshots-workbench.sh: $program is missing; run: bash scripts/build.sh release" >&2
  exit 1
fi
mkdir -p docs/screenshots
shoot() {
  # A fixed screen and no window manager: the window opens at its design size.
  xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
}
shoot examples/trip_logger.txt --section=TIMER --screenshot=docs/screenshots/workbench-coding.png,1500
# A run with a simulated SMS: the grids fill, the output shows the reply.
shoot examples/trip_logger.txt --debug --simulate-sms=trips --screenshot=docs/screenshots/workbench-debugging.png,4000
# Keep the files small: 8-bit palette where it looks the same.
if command -v convert >/dev/null; then
  for f in docs/screenshots/workbench-coding.png docs/screenshots/workbench-debugging.png; do
    convert "$f" -strip -colors 256 PNG8:"$f.tmp" && mv "$f.tmp" "$f"
  done
fi
ls -l docs/screenshots/workbench-*.png
