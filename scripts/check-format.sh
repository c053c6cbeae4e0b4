#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says;
# lists the files that are not and exits 1. Changes nothing.
#   scripts/check-format.sh [FILE...]   (default: all tracked *.cpp and *.h)
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
bad=()
for f in "${files[@]}"; do
  if ! "$clang_format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ "${#bad[@]}" -gt 0 ]; then
  printf 'not formatted: %s\n' "${bad[@]}" >&2
  echo "run: $clang_format -i FILE... (or scripts/check-format.sh FILE... to recheck)" >&2
  exit 1
fi
echo "${#files[@]} files formatted"
