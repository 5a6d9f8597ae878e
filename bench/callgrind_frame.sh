#!/bin/bash
# Instruction counts of headless runs under callgrind (the machine's load does not move them):
# a course's scripted solution, played to its end, and the same course left idle (the runner on
# its first platform), each per simulated second with the start-up taken off; and where a
# frame of the solution goes: the game's whole frame over Bullet's step
# (btDiscreteDynamicsWorld::stepSimulation) and over the game's physics step (push, Bullet,
# the tests of parked bodies, contacts), inclusive.
#
#   bench/callgrind_frame.sh [BINARY] [LEVEL...]      (default: build/hoprush, levels 1 and 12)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/hoprush}
shift || true
levels=${*:-1 12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one run: callgrind_out_file name, then the run's arguments.
count() {
  local out=$1
  shift
  local data
  data=$(mktemp -d -p "$work")
  "$bin" prefs set FirstTime 1 --data-dir "$data" >/dev/null 2>&1
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bin" run --headless --offline --seed 1 --data-dir "$data" "$@" \
    >/dev/null 2>&1
  grep -m1 '^summary:' "$out" | awk '{print $2}'
}
inclusive() {  # callgrind file, function name: the inclusive count of its first line
  [ -f "$1.inc" ] || callgrind_annotate --inclusive=yes "$1" >"$1.inc" 2>/dev/null
  awk -v name="$2" '!done && index($0, name) {gsub(",", "", $1); print $1; done = 1}' "$1.inc"
}

for n in $levels; do
  script=$here/tests/scenarios/level${n}_solution.txt
  start=$(count "$work/start$n" --scene "$n" --until 0)
  idle10=$(count "$work/idle10_$n" --scene "$n" --until 10)
  idle40=$(count "$work/idle40_$n" --scene "$n" --until 40)
  sol=$(count "$work/sol$n" --scene "$n" --script "$script")
  secs=$(awk 'BEGIN{t=0} !/^#/ && NF {t=$1} END{print t}' "$script")
  frame=$(inclusive "$work/sol$n" 'eng::Engine::frame(double) [')
  bullet=$(inclusive "$work/sol$n" 'btDiscreteDynamicsWorld::stepSimulation')
  step=$(inclusive "$work/sol$n" 'eng::PhysicsWorld::Impl::step(float) [')
  awk -v n="$n" -v start="$start" -v i10="$idle10" -v i40="$idle40" -v sol="$sol" -v secs="$secs" \
      -v frame="$frame" -v bullet="$bullet" -v step="$step" 'BEGIN {
    printf "level %d: start to first frame %.1f M instr; idle %.3f M instr per simulated s; ", n, start / 1e6, (i40 - i10) / 30e6
    printf "solution (%.0f s) %.2f M instr per simulated s; ", secs, (sol - start) / secs / 1e6
    printf "frame / Bullet step %.3f, frame / game physics step %.3f\n", frame / bullet, frame / step
  }'
  idle=$(awk -v i10="$idle10" -v i40="$idle40" 'BEGIN {print (i40 - i10) / 30}')
  if [ -z "${first_idle:-}" ]; then
    first_idle=$idle first_level=$n
  else
    awk -v a="$idle" -v b="$first_idle" -v n="$n" -v f="$first_level" 'BEGIN {printf "idle level %d / idle level %d: %.3f\n", n, f, a / b}'
  fi
done
