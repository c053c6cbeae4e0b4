#!/usr/bin/env bash
# Builds the Debian packages from a clean copy of the source tree (tracked
# files and new ones not ignored) and prints the folder that holds them.
# Installs what the build needs first (root or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/packages
work=$root/build/package-work

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg-checkbuilddeps 2>/dev/null || ! command -v dpkg-buildpackage >/dev/null; then
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends dpkg-dev debhelper fakeroot
  $sudo apt-get build-dep -y -qq ./
fi

rm -rf "$work" "$out"
mkdir -p "$work/tarvolink" "$out"
git ls-files -z --cached --others --exclude-standard --deduplicate |
  tar --null -T - -cf - | tar -xf - -C "$work/tarvolink"

(cd "$work/tarvolink" && dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$work/build.log" 2>&1) || {
  tail -40 "$work/build.log"
  echo "package: the build failed; the whole log is $work/build.log" >&2
  exit 1
}
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
echo "$out"
