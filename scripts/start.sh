#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game: the window when this machine has a
# display, otherwise a headless level start of the first course with a readable summary,
# played on a throw-away data dir so that the demo never touches the player's saves.
# HOPRUSH_SKIP_BUILD=1 starts what BUILD_DIR (default build) already holds.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --web ]; then
  # The page: built for the browser and served on the loopback address.
  shift
  scripts/build-web.sh
  port=${PORT:-8080}
  echo "Open http://127.0.0.1:$port/ in a browser (a phone's browser through a tunnel to this port works too)."
  exec python3 scripts/serve-web.py build-web/web "$port"
fi
BUILD_DIR=${BUILD_DIR:-build}
if [ -z "${HOPRUSH_SKIP_BUILD:-}" ]; then
  scripts/install-deps.sh
  BUILD_DIR="$BUILD_DIR" scripts/build.sh >/dev/null
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -f "$BUILD_DIR/libhoprush_window.so" ]; then
  exec "$BUILD_DIR/hoprush" "$@"
fi
echo "No display here: the first course's start, headless (hoprush run --headless --scene 1 --summary)."
data=()
if [[ " $* " != *" --data-dir "* ]]; then
  demo_data=$(mktemp -d "${TMPDIR:-/tmp}/hoprush-demo.XXXXXX")
  trap 'rm -rf "$demo_data"' EXIT
  data=(--data-dir "$demo_data")
fi
"$BUILD_DIR/hoprush" run --headless --scene 1 --until 6 --summary "${data[@]}" "$@"
