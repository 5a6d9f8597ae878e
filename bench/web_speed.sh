#!/usr/bin/env bash
# How fast the headless game runs under node (the wasm build) next to the native build:
# simulated seconds per wall second once running, for each course left idle (the hazards,
# zombies and clouds keep moving; the runner stands). Each figure is the difference of a long
# and a short run, so the process start, node's start and the wasm compile drop out; the best
# of REPEAT is kept. Both run pinned to the same core.
#   bench/web_speed.sh [NATIVE_BUILD_DIR] [WEB_BUILD_DIR]     (defaults: build, build-web)
# CORE (default 7), REPEAT (default 3), SCENES (default "1 2") and LONG (simulated seconds of
# the long run, default 6000) change what is run.
set -euo pipefail
cd "$(dirname "$0")/.."
NATIVE=${1:-build}/hoprush
WEB=${2:-build-web}/hoprush.js
CORE=${CORE:-7}
REPEAT=${REPEAT:-3}
SCENES=${SCENES:-1 2}
LONG=${LONG:-6000}
SHORT=20
export NODE_PATH=/usr/share/nodejs
for f in "$NATIVE" "$WEB"; do
  [ -f "$f" ] || { echo "web_speed: $f is missing (build it first)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# wall seconds of one run (the best of REPEAT)
best() {
  local b=""
  for _ in $(seq "$REPEAT"); do
    rm -rf "$tmp/data"
    local t0 t1
    t0=$(date +%s.%N)
    taskset -c "$CORE" "$@" >/dev/null 2>&1 || { echo "web_speed: failed: $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    b=$(python3 -c "t=$t1-$t0; b='$b'; print(t if not b or t<float(b) else b)")
  done
  echo "$b"
}

echo "cores: $(nproc), pinned to core $CORE, best of $REPEAT; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %14s %14s %8s\n' scene "native sim/s" "wasm sim/s" "wasm %"
for s in $SCENES; do
  declare -A rate=()
  for who in native wasm; do
    if [ $who = native ]; then run=("$NATIVE"); else run=(node "$WEB"); fi
    args=(--data-dir "$tmp/data" --seed 5 --offline run --headless --scene "$s")
    short=$(best "${run[@]}" "${args[@]}" --until "$SHORT")
    long=$(best "${run[@]}" "${args[@]}" --until "$LONG")
    rate[$who]=$(python3 -c "print(($LONG-$SHORT)/max(1e-9,$long-$short))")
  done
  python3 -c "n=${rate[native]}; w=${rate[wasm]}; print(f'{$s:<6} {n:14.0f} {w:14.0f} {100*w/n:7.1f}%')"
  unset rate
done
