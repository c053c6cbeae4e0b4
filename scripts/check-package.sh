#!/usr/bin/env bash
# Checks the packages scripts/package.sh built (their folder as $1, default
# build/packages): lintian, the desktop and AppStream files, the udev rule,
# the file list, the programs run from the unpacked tree, and, as root,
# installing and removing them leaves no file behind.
set -euo pipefail
debs=""
if [ -n "${1:-}" ]; then debs=$(realpath "$1"); fi
cd "$(dirname "$0")/.."
debs=${debs:-$PWD/build/packages}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
step() { echo "== $*"; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
need=()
command -v lintian >/dev/null || need+=(lintian)
command -v desktop-file-validate >/dev/null || need+=(desktop-file-utils)
command -v appstreamcli >/dev/null || need+=(appstream)
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

shopt -s nullglob
packages=("$debs"/*.deb)
[ ${#packages[@]} -gt 0 ] || fail "no packages in $debs"

step "lintian"
lintian --fail-on error --suppress-tags-from-file scripts/lintian-kept.txt "$debs"/*.changes

step "file list"
for deb in "${packages[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's/ ->.*//' >"$scratch/$name.files"
  ls -l "$deb" | awk -v n="$name" '{printf "%-18s %8d bytes\n", n, $5}'
done
missing=0
while read -r package path; do
  case $package in '' | '#'*) continue ;; esac
  [ -f "$scratch/$package.files" ] || fail "no package $package"
  # shellcheck disable=SC2053
  grep -qx -- "$path" "$scratch/$package.files" || { echo "missing in $package: $path" >&2; missing=1; }
done <scripts/package-files.txt
[ $missing -eq 0 ] || fail "the packages lack files"

tree=$scratch/tree
for deb in "${packages[@]}"; do dpkg-deb -x "$deb" "$tree"; done

step "desktop files and AppStream"
for f in "$tree"/usr/share/applications/*.desktop; do desktop-file-validate "$f"; done
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.xml

step "udev rule"
bash scripts/check-udev-rule.sh "$tree/lib/udev/rules.d/60-tarvolink.rules"

step "the programs from the unpacked tree"
export QT_QPA_PLATFORM=offscreen
for program in tarvolink-script tarvolink-link TarvolinkControl TarvolinkTrack; do
  "$tree/usr/bin/$program" --version | grep -q . || fail "$program --version printed nothing"
  "$tree/usr/bin/$program" --help >/dev/null || fail "$program --help failed"
done
"$tree/usr/bin/tarvolink-script" run examples/flash_led.txt --section TIMER:2 >/dev/null
"$tree/usr/bin/tarvolink-link" status --virtual-unit >/dev/null
"$tree/usr/bin/TarvolinkControl" --virtual-unit "--screenshot=$scratch/control.png,300" examples/flash_led.txt
[ -s "$scratch/control.png" ] || fail "TarvolinkControl showed no window"
(cd "$tree/usr/share/tarvolink" && "$tree/usr/bin/TarvolinkTrack" --virtual-unit "--screenshot=$scratch/track")
ls "$scratch/track"/*.png >/dev/null || fail "TarvolinkTrack showed no window"

if [ "$(id -u)" -eq 0 ]; then
  step "install and remove"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
  for deb in "${packages[@]}"; do dpkg -L "$(dpkg-deb -f "$deb" Package)"; done | sort -u >"$scratch/installed"
  if command -v man >/dev/null; then
    man -w tarvolink-link >/dev/null || fail "man tarvolink-link finds no page"
  fi
  names=()
  for deb in "${packages[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${names[@]}" >/dev/null
  left=0
  while read -r path; do
    # Folders stay when other packages share them (and /lib is a link to one).
    if [ ! -d "$path" ] && { [ -f "$path" ] || [ -L "$path" ]; }; then echo "left behind: $path" >&2; left=1; fi
  done <"$scratch/installed"
  [ $left -eq 0 ] || fail "removing the packages left files behind"
fi
echo "check-package: all checks passed"
