#!/usr/bin/env bash
# Takes the README's workbench screenshots under a virtual X server. Builds
# nothing: run "bash scripts/build.sh release" first.
#   docs/screenshots/workbench-coding.png     a coloured script on "Coding"
#   docs/screenshots/workbench-debugging.png  "Debugging" during a run
#   docs/screenshots/workbench-paused.png     a run paused at a breakpoint
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/release/apps/TarvolinkControl/TarvolinkControl
if [ ! -x "$program" ]; then
  echo "screenshots-workbench.sh: $program is missing; run: bash scripts/build.sh release" >&2
  exit 1
fi
mkdir -p docs/screenshots
# The workbench remembers breakpoints per file in the user's settings: keep
# the ones set here out of them.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
shoot() {
  # A fixed screen and no window manager: the window opens at its design size.
  xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
}
shoot examples/trip_logger.txt --section=TIMER --screenshot=docs/screenshots/workbench-coding.png,1500
# A run with a simulated SMS: the grids fill, the output shows the reply.
shoot examples/trip_logger.txt --debug --simulate-sms=trips --screenshot=docs/screenshots/workbench-debugging.png,4000
# A breakpoint in TIMER: the run pauses there with the line highlighted.
shoot examples/trip_logger.txt --section=TIMER --breakpoint=12 --debug \
  --screenshot=docs/screenshots/workbench-paused.png,3000
# Keep the files small: 8-bit palette where it looks the same.
if command -v convert >/dev/null; then
  for f in docs/screenshots/workbench-coding.png docs/screenshots/workbench-debugging.png \
    docs/screenshots/workbench-paused.png; do
    convert "$f" -strip -colors 256 PNG8:"$f.tmp" && mv "$f.tmp" "$f"
  done
fi
ls -l docs/screenshots/workbench-*.png
