#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache
  clang libclang-rt-14-dev clang-format          # libFuzzer and the sanitizer runtimes
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqscintilla2-qt6-dev            # the workbench's code editor
  qt6-charts-dev libqt6opengl6-dev  # the console's status plots (Charts needs OpenGL's CMake files)
  libxlsxwriter-dev                 # trip export to .xlsx
  libusb-1.0-0-dev
  nlohmann-json3-dev                # JSON: tarvolink-script dap (Debug Adapter Protocol), GeoJSON read back in tests
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # emulated USB device for the libusb tests
  umockdev libumockdev-dev gir1.2-umockdev-1.0 python3-gi
  # exports read back by real readers; screenshots under a virtual X server
  libreoffice-calc-nogui libxml2-utils unzip
  xvfb xauth imagemagick
  bash-completion                   # the command-line tools' completions, tested
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
