#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (the window tests
# under a virtual X server with Mesa's software OpenGL), then the sanitizer build
# (AddressSanitizer + UBSan) of everything but the window, then the browser build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

BUILD_DIR=build scripts/build.sh
(
  cd build
  export LIBGL_ALWAYS_SOFTWARE=1
  # The real-window tests run on real time under a software GL that spreads over every core:
  # they go after the rest, a few at a time, so that a loaded machine does not starve them.
  window_tests='^(GameWindow|UiWindow|WheelWindow|RecordedWindowPlay)\.|ShopWindow\.'
  xvfb-run -a -s "-screen 0 720x1280x24" ctest --output-on-failure -j"$jobs" -E "$window_tests"
  LP_NUM_THREADS=4 xvfb-run -a -s "-screen 0 720x1280x24" ctest --output-on-failure -j3 -R "$window_tests"
)

BUILD_DIR=build-asan scripts/build.sh -DHOPRUSH_SANITIZE=ON -DHOPRUSH_WINDOW=OFF -DHOPRUSH_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# The fuzz targets, a short fixed time each (scripts/fuzz.sh SECONDS runs them longer).
JOBS=$jobs scripts/fuzz.sh 15

# The browser build: the same game under node as natively (traces and world poses of both
# courses' solutions over several seeds), the tests that need no processes under node, and the
# page played in headless Chromium.
BUILD_DIR=build-web JOBS=$jobs scripts/build-web.sh
scripts/web-compare.sh build build-web
BUILD_DIR=build-web scripts/web-node-tests.sh
if [ -f tests/web/page_test.js ]; then
  NODE_PATH=/usr/share/nodejs node tests/web/page_test.js build-web/web
fi

echo "all tests passed"
