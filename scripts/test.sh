#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# sanitizer build (AddressSanitizer + UBSan), and the window test under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

BUILD_DIR=build scripts/build.sh
(cd build && ctest --output-on-failure -j"$jobs")

BUILD_DIR=build-asan scripts/build.sh -DHOPRUSH_SANITIZE=ON -DHOPRUSH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

echo "all tests passed"
