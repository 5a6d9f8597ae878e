#!/usr/bin/env bash
# Installs what is missing, builds what it starts, and starts the game: the window when this
# machine has a display, otherwise a headless play of the first course to the finish (its
# scripted solution) with a plain summary, on a throw-away data dir so that the demo never
# touches the player's saves. HOPRUSH_SKIP_BUILD=1 starts what BUILD_DIR (default build)
# already holds.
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
have_display() { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; }
if [ -z "${HOPRUSH_SKIP_BUILD:-}" ]; then
  scripts/install-deps.sh
  # Only the program (and the window module where there is a display to open it on): the
  # tests and benches are scripts/test.sh's business.
  targets=(hoprush)
  have_display && targets+=(hoprush_window)
  echo "Building ${targets[*]} into $BUILD_DIR (the first build takes a few minutes) ..."
  GEN=()
  command -v ninja >/dev/null && GEN=(-G Ninja)
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target "${targets[@]}"
fi
if have_display && [ -f "$BUILD_DIR/libhoprush_window.so" ]; then
  exec "$BUILD_DIR/hoprush" "$@"
fi
echo "No display here: the first course played to the finish, headless (its scripted solution)."
data=()
demo_data=""
if [[ " $* " != *" --data-dir "* ]]; then
  demo_data=$(mktemp -d "${TMPDIR:-/tmp}/hoprush-demo.XXXXXX")
  trap 'rm -rf "$demo_data"' EXIT
  data=(--data-dir "$demo_data")
  # The tutorial is for players: the demo starts the run as the solution expects.
  "$BUILD_DIR/hoprush" prefs set FirstTime 1 "${data[@]}" >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/hoprush-run.XXXXXX")
trap 'rm -rf "$work" ${demo_data:+"$demo_data"}' EXIT
log="$BUILD_DIR/demo.log"
status=0
"$BUILD_DIR/hoprush" run --headless --scene 1 --script tests/scenarios/level1_solution.txt \
  --trace "$work/trace.jsonl" "${data[@]}" "$@" 2>"$log" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  exit "$status"
fi
# The summary, from the trace and the saved balances.
finish=$(grep -m1 '"clip":"level_completed"' "$work/trace.jsonl" | sed -n 's/.*"t":\([0-9.]*\).*/\1/p')
lives=$(grep '"ev":"end"' "$work/trace.jsonl" | sed -n 's/.*"lives":\([-0-9]*\).*/\1/p')
echo "Course:   1"
if [ -n "$finish" ]; then
  echo "Time:     finished after ${finish} s (the count-down's 4 s included)"
else
  echo "Time:     the course was not finished"
fi
echo "Lives:    ${lives:-?} left of 3"
if [ -n "$demo_data" ]; then
  echo "Diamonds: $("$BUILD_DIR/hoprush" prefs get QuillbarDiamond "${data[@]}") paid"
  echo "Cash:     $("$BUILD_DIR/hoprush" prefs get Cash "${data[@]}") paid"
fi
echo "(The log is in $log.)"
