#!/usr/bin/env bash
# Proves a change behaviour-neutral: two builds play the same runs and must leave the same
# traces and the same per-frame world poses (exact float bits), byte for byte, and the same
# exit status. The runs: every course's scripted solution (tests/scenarios/levelN_solution.txt)
# under two seeds, each of which must finish its course, and idle runs of the menu (0), the
# first two courses (1, 2) and the shop (13).
# Usage: scripts/wiring-guard.sh BASE_BUILD NEW_BUILD   (build directories holding hoprush)
# Each build reads its own source tree's assets, so scene data is guarded along with the code.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 BASE_BUILD NEW_BUILD" >&2; exit 2; }
BASE=$(realpath "$1")/hoprush
NEW=$(realpath "$2")/hoprush
for b in "$BASE" "$NEW"; do [ -x "$b" ] || { echo "wiring-guard: no program at $b" >&2; exit 2; }; done
SEEDS=${GUARD_SEEDS:-"3 8"}
IDLE_SECONDS=${GUARD_IDLE_SECONDS:-40}
PARALLEL=${GUARD_JOBS:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=()
for n in $(seq 1 12); do
  for s in $SEEDS; do cases+=("level $n $s"); done
done
for n in 0 1 2 13; do cases+=("idle $n 5"); done
# Runs that cross scenes (objects kept across a load, the scene switch itself): the menu to a
# course and to the shop, and the first course's solution on to the second course.
cases+=("flow 0 5" "flow 13 5" "flow 1 3")

# One case: both programs in turn on the same fresh data dir path (so any path they print
# is the same), the same clock, the same seed.
run_case() {
  local kind=$1 scene=$2 seed=$3
  local name=$kind-$scene-$seed dir=$work/$1-$2-$3
  local args=(run --headless --offline --scene "$scene" --seed "$seed" --clock 2027-01-01T10:00:00)
  if [ "$kind" = level ]; then
    args+=(--script "tests/scenarios/level${scene}_solution.txt")
  elif [ "$kind" = flow ]; then
    mkdir -p "$dir"
    case $scene in
      0) printf '0.5 click PlayButton\n1.0 click LevelSelectionMenu/Grid/Level1\n9 quit\n' ;;
      13) printf '1.0 click ShopButton\n5 quit\n' ;;
      1) grep -v ' quit$' tests/scenarios/level1_solution.txt
         printf '31 click LevelCompleted/NextButton\n45 quit\n' ;;
    esac >"$dir/script.txt"
    [ "$scene" = 13 ] && args[4]=0  # the shop is reached from the menu
    args+=(--script "$dir/script.txt")
  else
    args+=(--until "$IDLE_SECONDS")
  fi
  for who in base new; do
    local prog=$BASE
    [ $who = new ] && prog=$NEW
    rm -rf "$dir/data"
    mkdir -p "$dir/data"
    # The courses' solutions expect the tutorial seen; the idle runs start from a fresh store.
    [ "$kind" != idle ] && "$prog" prefs set FirstTime 1 --data-dir "$dir/data" >/dev/null
    local status=0
    "$prog" "${args[@]}" --data-dir "$dir/data" --trace "$dir/$who.trace" --positions "$dir/$who.poses" \
      2>"$dir/$who.err" || status=$?
    echo $status >"$dir/$who.status"
  done
  local bad=""
  cmp -s "$dir/base.status" "$dir/new.status" || bad+=" status($(cat "$dir/base.status")->$(cat "$dir/new.status"))"
  cmp -s "$dir/base.trace" "$dir/new.trace" || bad+=" trace"
  cmp -s "$dir/base.poses" "$dir/new.poses" || bad+=" poses"
  [ "$(cat "$dir/base.status")" = 0 ] || bad+=" (the base run ended with status $(cat "$dir/base.status"): $(tail -1 "$dir/base.err"))"
  if [ "$kind" = level ] && ! grep -q '"clip":"level_completed"' "$dir/base.trace"; then
    bad+=" (the base run did not finish the course: the guard would prove nothing)"
  fi
  if [ "$kind" = flow ] && [ "$(grep -c '"ev":"scene"' "$dir/base.trace")" -lt 2 ]; then
    bad+=" (the base run stayed in one scene: the guard would prove nothing)"
  fi
  local frames
  frames=$(grep -c '^frame' "$dir/base.poses" || true)
  if [ -n "$bad" ]; then
    echo "DIFF $name:$bad"
    if [[ $bad == *trace* ]]; then diff "$dir/base.trace" "$dir/new.trace" | head -4 | sed 's/^/    /'; fi
    if [[ $bad == *poses* ]]; then diff "$dir/base.poses" "$dir/new.poses" | head -4 | sed 's/^/    /'; fi
    return 1
  fi
  echo "same $name: $(wc -l <"$dir/base.trace") trace lines, $frames frames of poses"
}
export -f run_case
export BASE NEW work IDLE_SECONDS

status=0
printf '%s\n' "${cases[@]}" | xargs -P "$PARALLEL" -L 1 bash -c 'run_case $0 $1 $2' >"$work/report" || status=1
sort -V "$work/report"
total=${#cases[@]}
differ=$(grep -c '^DIFF' "$work/report" || true)
if [ $status -ne 0 ] || [ "$differ" -ne 0 ]; then
  echo "wiring-guard: $differ of $total runs differ" >&2
  exit 1
fi
echo "wiring-guard: all $total runs byte-identical (traces, poses, exit status)"
