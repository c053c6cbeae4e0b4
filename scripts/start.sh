#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the workbench.
# Extra arguments go to the program (a script file, --virtual-unit[=FAULTS]).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
program=build/release/apps/TarvolinkControl/TarvolinkControl
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "start.sh: built $program, but there is no display to show its window on." >&2
  echo "  Run it from a desktop session, or under a virtual X server:" >&2
  echo "    xvfb-run -a $program examples/trip_logger.txt" >&2
  echo "  Without a window, build/release/apps/tarvolink-script/tarvolink-script runs scripts headless." >&2
  exit 1
fi
exec "$program" "$@"
