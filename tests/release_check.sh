#!/usr/bin/env bash
# The release is reproducible: builds the shipped programs and the release once
# more, from a copy of the sources in another folder and in another time zone,
# and compares the bytes with what dist/ holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
other=$(mktemp -d "${TMPDIR:-/tmp}/tessarovin-again.XXXXXX")
trap 'rm -rf "$other"' EXIT
src="$other/another place/Tessarovin"
mkdir -p "$src"
tar -C "$root" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$src" -xf -

export TZ=Pacific/Kiritimati  # UTC+14: a zip built here and one built in UTC agree only if no local time enters
# Without the zone's data TZ silently means UTC, and the comparison would prove nothing.
[ "$(date +%z)" = "+1400" ] || { echo "release check: time zone $TZ is not in force (date +%z says $(date +%z)); install tzdata" >&2; exit 1; }
cmake -S "$src" -B "$src/build/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
ninja -C "$src/build/win32" --quiet Tessarovin quarvelimon
mkdir -p "$src/dist/win32"
cp "$src/build/win32/Tessarovin.exe" "$src/build/win32/quarvelimon.exe" "$src/dist/win32/"
"$src/scripts/package"

status=0
for file in win32/Tessarovin.exe win32/quarvelimon.exe Tessarovin-win32.zip SHA256SUMS; do
  if cmp -s "$root/dist/$file" "$src/dist/$file"; then
    echo "same bytes: $file ($(sha256sum <"$root/dist/$file" | cut -c1-16)...)"
  else
    echo "DIFFERENT: $file" >&2
    cmp "$root/dist/$file" "$src/dist/$file" | head -n 3 >&2 || true
    status=1
  fi
done
exit $status
