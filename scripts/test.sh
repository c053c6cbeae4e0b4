#!/usr/bin/env bash
# Installs what the project needs, builds it twice (release, sanitizers) and
# runs every test in both builds; the release run includes the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

# The layout is checked first: it takes seconds.
bash scripts/check-format.sh

# Warnings fail the CI builds.
export TARVOLINK_WERROR=ON

bash scripts/build.sh release
(cd build/release && ctest --output-on-failure -j "$(nproc)" -LE bench)
# Benchmarks one at a time, verbose, so their figures are in the log.
(cd build/release && ctest -L bench --verbose)

bash scripts/build.sh sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/sanitize && ctest --output-on-failure -j "$(nproc)")

# The Debian packages: built from the source tree, then checked (lintian,
# desktop and AppStream files, the udev rule, their files, the programs run
# from the unpacked packages, install and remove).
packages=$(bash scripts/package.sh | tail -n 1)
bash scripts/check-package.sh "$packages"
