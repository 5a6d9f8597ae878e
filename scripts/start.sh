#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game: the window when this machine has a
# display, otherwise a headless level start of the first course with a readable summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -f build/libhoprush_window.so ]; then
  exec build/hoprush "$@"
fi
echo "No display here: the first course's start, headless (hoprush run --headless --scene 1 --summary)."
exec build/hoprush run --headless --scene 1 --until 6 --summary "$@"
