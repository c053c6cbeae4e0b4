#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/<flavour>.
#   release   optimised build with tests and benchmarks (default)
#   sanitize  AddressSanitizer + UndefinedBehaviorSanitizer, tests only
#   fuzz      clang + libFuzzer targets, no GUI
# TARVOLINK_WERROR=ON in the environment turns warnings into errors (CI).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
jobs=${JOBS:-$(nproc)}
case "$flavour" in
  release)  args=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLINK_SANITIZE=ON -DTARVOLINK_BENCH=OFF) ;;
  fuzz)     args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLINK_FUZZ=ON -DTARVOLINK_GUI=OFF
                  -DTARVOLINK_BENCH=OFF -DTARVOLINK_TESTS=OFF
                  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [release|sanitize|fuzz]" >&2; exit 2 ;;
esac
args+=(-DTARVOLINK_WERROR="${TARVOLINK_WERROR:-OFF}")
# ccache, where present, keeps repeated builds (CI after a local run, several
# flavours of one tree) short.
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the checkout are hashed relative to the build folder, so a
  # fresh clone elsewhere hits the cache of an earlier one.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B "build/$flavour" -G Ninja "${args[@]}"
cmake --build "build/$flavour" -j "$jobs"
