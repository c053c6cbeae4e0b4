#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
# Until the workbench window exists: a simulated drive through the trip logger.
exec build/release/apps/tarvolink-script/tarvolink-script run examples/trip_logger.txt \
  --set TRIP_STATUS=1 --set TRIP_DISTANCE=5400 --section TIMER --set TRIP_STATUS=0 --section TIMER \
  --sms 0820000000 trips --shake 2 --vars "$@"
