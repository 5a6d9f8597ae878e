#!/usr/bin/env bash
# Runs the tests of the browser build under node (BUILD_DIR/hr_tests.js), leaving out those
# listed in tests/web/node_skips.txt, each named with its reason. Extra arguments go to the
# test program.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-web}
export NODE_PATH=/usr/share/nodejs
neg=""
while read -r pattern reason; do
  case "$pattern" in "" | \#*) continue ;; esac
  echo "skipped under node: $pattern ($reason)"
  neg="$neg:$pattern"
done <tests/web/node_skips.txt
cd "$BUILD_DIR"
exec node hr_tests.js --gtest_brief=1 "--gtest_filter=*-${neg#:}" "$@"
