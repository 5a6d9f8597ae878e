#!/usr/bin/env bash
# The saved progress under abuse, at full count: 1,000 kills of the game during saves and level
# completions, and 300 power cuts during play. CI runs the same tests with fewer (40 each).
# Usage: scripts/store-torture.sh [BUILD_DIR]   (counts: KILLS=1000 CUTS=300)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
HOPRUSH_KILLS=${KILLS:-1000} "$BUILD_DIR/hr_tests" --gtest_filter='KillTest.*'
HOPRUSH_POWER_CUTS=${CUTS:-300} "$BUILD_DIR/hr_tests" --gtest_filter='PowerCut.*'
