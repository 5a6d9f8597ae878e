#!/usr/bin/env bash
# The same game everywhere: every course's scripted solution, over several seeds, run by the
# native program and by hoprush.js under node; their traces and their per-frame world poses
# (exact float bits) must be identical. Usage: web-compare.sh NATIVE_BUILD WEB_BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
NATIVE=${1:-build}/hoprush
WEB=${2:-build-web}/hoprush.js
export NODE_PATH=/usr/share/nodejs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
# The first two courses over three seeds, every other course (its own hazards, lifts, chasers and
# finish view) over one.
for scene in $(seq 1 12); do
  script=tests/scenarios/level${scene}_solution.txt
  seeds="3"
  [ "$scene" -le 2 ] && seeds="1 5 11"
  for seed in $seeds; do
    for who in native wasm; do
      d=$work/$who-$scene-$seed
      mkdir -p "$d"
      if [ $who = native ]; then run=("$NATIVE"); else run=(node "$WEB"); fi
      "${run[@]}" prefs set FirstTime 1 --data-dir "$d/data" >/dev/null
      "${run[@]}" run --headless --offline --scene $scene --seed $seed --script "$script" --data-dir "$d/data" \
        --trace "$d/trace.jsonl" --positions "$d/poses.txt" 2>"$d/err.txt" || {
        echo "web-compare: $who run of scene $scene seed $seed failed:" >&2
        cat "$d/err.txt" >&2
        exit 1
      }
    done
    a=$work/native-$scene-$seed b=$work/wasm-$scene-$seed
    grep -q '"clip":"level_completed"' "$a/trace.jsonl" || { echo "web-compare: scene $scene seed $seed: the native run did not finish the course" >&2; fail=1; }
    if ! cmp -s "$a/trace.jsonl" "$b/trace.jsonl"; then
      echo "web-compare: scene $scene seed $seed: traces differ (native < > wasm):" >&2
      diff "$a/trace.jsonl" "$b/trace.jsonl" | head -6 >&2 || true
      fail=1
    fi
    if ! cmp -s "$a/poses.txt" "$b/poses.txt"; then
      # (diff says 1 when the files differ: that is the case here, not a failure of the script)
      first=$(diff <(grep '^frame' "$a/poses.txt") <(grep '^frame' "$b/poses.txt") | head -2 | tail -1 || true)
      echo "web-compare: scene $scene seed $seed: world poses differ, first at $first; objects:" >&2
      diff "$a/poses.txt" "$b/poses.txt" | grep -v '^. frame' | head -6 >&2 || true
      fail=1
    fi
    [ $fail = 0 ] && echo "scene $scene seed $seed: native and wasm identical ($(wc -l <"$a/trace.jsonl") trace lines, $(grep -c '^frame' "$a/poses.txt") frames of poses)"
  done
done
exit $fail
