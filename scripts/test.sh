#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (the window tests
# under a virtual X server with Mesa's software OpenGL), then the sanitizer build
# (AddressSanitizer + UBSan) of everything but the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

BUILD_DIR=build scripts/build.sh
(
  cd build
  export LIBGL_ALWAYS_SOFTWARE=1
  xvfb-run -a -s "-screen 0 720x1280x24" ctest --output-on-failure -j"$jobs"
)

BUILD_DIR=build-asan scripts/build.sh -DHOPRUSH_SANITIZE=ON -DHOPRUSH_WINDOW=OFF -DHOPRUSH_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

echo "all tests passed"
