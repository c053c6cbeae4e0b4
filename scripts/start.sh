#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
exec build/release/apps/tarvolink-script/tarvolink-script run examples/trip_logger.txt \
  --section TIMER:3 --sms 0820000000 "where are you" --shake 10 --vars "$@"
