#!/usr/bin/env bash
# Builds the fuzz targets (clang-14, libFuzzer, AddressSanitizer + UBSan) into build-fuzz/
# and runs each for SECONDS (default 15), seeded with the real scenes and scripts. Any
# crash, hang, leak or sanitizer report fails the script; the input that caused it is left
# in build-fuzz/findings/. Longer runs: scripts/fuzz.sh 3600 (one hour each), or run one
# target by hand as shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
SECONDS_EACH=${1:-15}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  GEN=()
  command -v ninja >/dev/null && GEN=(-G Ninja)
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHOPRUSH_FUZZ=ON -DHOPRUSH_WINDOW=OFF -DHOPRUSH_TESTS=OFF -DHOPRUSH_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" -j"${JOBS:-$(nproc)}" --target fuzz_scene_check fuzz_scene_play fuzz_script

mkdir -p "$BUILD/findings"
# Seeds: the real scenes; each shared template, clip and sound recipe behind the two bytes that
# name it and a level using it (fuzz/harness.h); the levels' scripts with the scene they play.
SEEDS="$BUILD/seeds"
rm -rf "$SEEDS/shared" "$SEEDS/scripts"
mkdir -p "$SEEDS/shared" "$SEEDS/scripts"
i=0
while read -r rel; do
  printf "$(printf '\\x%02x\\x%02x' $((0x80 + i % 128)) $((i % 12)))" >"$SEEDS/shared/$i"
  cat "assets/$rel" >>"$SEEDS/shared/$i"
  i=$((i + 1))
done < <(cd assets && find templates clips sounds -type f | LC_ALL=C sort)
for f in tests/scenarios/*.txt; do
  n=$(basename "$f" | sed -n 's/^level\([0-9]*\)_.*/\1/p')
  { [ -n "$n" ] && echo "# scene $n"; cat "$f"; } >"$SEEDS/scripts/$(basename "$f")"
done
# Long enough for the largest seed (the shop's scene is over 100 KiB), so none is cut short.
MAX_LEN=$(find assets/scenes "$SEEDS" -type f -printf '%s\n' | sort -n | tail -1)
MAX_LEN=$((MAX_LEN + 4096))
run() {  # target, seed folders...
  local target=$1
  shift
  local corpus="$BUILD/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzzing $target for ${SECONDS_EACH}s"
  # New inputs go to the first folder (ours), never into the seeds.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$BUILD/$target" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 -max_len="$MAX_LEN" \
    -print_final_stats=1 -artifact_prefix="$BUILD/findings/$target-" "$corpus" "$@" \
    >"$BUILD/$target.log" 2>&1 || {
    tail -60 "$BUILD/$target.log"
    echo "fuzz: $target found a fault; the input is in $BUILD/findings/"
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$BUILD/$target.log" | sed "s/^/  /"
}
run fuzz_scene_check assets/scenes
run fuzz_scene_play assets/scenes "$SEEDS/shared"
run fuzz_script "$SEEDS/scripts"
echo "fuzz: no findings"
# By hand, longer: build-fuzz/fuzz_scene_play -max_total_time=3600 build-fuzz/corpus/fuzz_scene_play assets/scenes
