#!/usr/bin/env bash
# Fails on an #include against the package layers of src/ (the map is in the README's
# "Packages and layers"). A package is a folder: src/platform/NAME for the engine's services,
# src/NAME for the rest. Each line below is a layer, lowest first: a package may include its
# own headers and those of packages on lower lines, never one on its own line or above, so
# the packages can form no circle. "NAME: PATTERN..." is a package beside the layers that may
# include only what its patterns name. Every package of src/ must be on the map.
# Usage: scripts/check-layers.sh [SRC_DIR]   (CTest runs it as IncludeLayers)
set -euo pipefail
set -f  # the patterns below are matched, never expanded
cd "$(dirname "$0")/.."
SRC=${1:-src}

LAYERS='
platform/text
platform/object
platform/time platform/device platform/input platform/render platform/assets
platform/log
platform/store platform/ads
platform/physics
platform/anim platform/audio platform/ui
platform/scene
core
runner
hazards
spinner
energy
shop
ads
screens
game
backend: platform/*
app: *
'

# The package of a path relative to src/ ("platform/ui/canvas.h" -> platform/ui).
package_of() {
  case $1 in
    platform/*/*) local rest=${1#platform/}; echo "platform/${rest%%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

declare -A rank side
r=0
while read -r line; do
  [ -z "$line" ] && continue
  if [[ $line == *:* ]]; then
    side[${line%%:*}]=${line#*:}
  else
    for p in $line; do rank[$p]=$r; done
    r=$((r + 1))
  fi
done <<<"$LAYERS"

known() { [ -n "${rank[$1]+x}" ] || [ -n "${side[$1]+x}" ]; }

errors=0
fail() {
  echo "$1" >&2
  errors=$((errors + 1))
}

# Every package (folder holding sources) must be on the map.
while read -r dir; do
  pkg=$(package_of "${dir#"$SRC"/}/x")
  known "$pkg" || fail "check-layers: $dir: package $pkg is not on the layer map (scripts/check-layers.sh)"
done < <(find "$SRC" -name '*.h' -o -name '*.cpp' | xargs -n1 dirname | sort -u)

while IFS=: read -r file line text; do
  rel=${file#"$SRC"/}
  from=$(package_of "$rel")
  inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
  to=$(package_of "$inc")
  [ -z "$to" ] && continue            # same folder, or a library header
  [ -d "$SRC/$to" ] || continue       # a library's own path ("fmt/format.h")
  [ "$to" = "$from" ] && continue
  if ! known "$to"; then continue; fi  # reported above
  if [ -n "${side[$from]+x}" ]; then
    ok=0
    for pat in ${side[$from]}; do
      # shellcheck disable=SC2053
      [[ $to == $pat ]] && ok=1
    done
    [ $ok = 1 ] || fail "$file:$line: $from includes $inc ($from may include only:${side[$from]})"
  elif [ -n "${side[$to]+x}" ]; then
    fail "$file:$line: $from includes $inc ($to sits beside the layers: nothing below the program includes it)"
  elif [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
    if [ "${rank[$to]}" = "${rank[$from]}" ]; then why="$to is on the same layer"; else why="$to is above $from"; fi
    fail "$file:$line: $from includes $inc ($why)"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' "$SRC" | sort)

if [ $errors -gt 0 ]; then
  echo "check-layers: $errors include(s) against the layers" >&2
  exit 1
fi
echo "check-layers: every include of $SRC follows the layers"
