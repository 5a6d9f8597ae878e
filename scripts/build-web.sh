#!/usr/bin/env bash
# Builds Hop Rush for the browser with Debian's emscripten (no downloads but Debian's):
#   BUILD_DIR/hoprush.js (+ .wasm)      the headless program, for node
#   BUILD_DIR/web/index.html            the page, with its .js, .wasm and .data, its service worker,
#                                       manifest and icons, and gzip/brotli copies of each file
#   BUILD_DIR/hr_tests.js               the tests that run under node
# The libraries the game needs (Bullet, SQLite, SDL2, FreeType, SDL2_ttf, SDL2_mixer) are
# built from Debian's source packages once, into BUILD_DIR/deps (kept between builds).
# BUILD_DIR defaults to build-web; JOBS to the number of cores.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-web}
JOBS=${JOBS:-$(nproc)}
mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
DEPS=$BUILD_DIR/deps
PREFIX=$DEPS/prefix

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
APT_OPTS=(-o DPkg::Lock::Timeout=900)

# --- tools: emscripten and what it runs on, the headers-only libraries, dpkg-source --------
PKGS=(emscripten binaryen clang lld nodejs node-acorn dpkg-dev cmake ninja-build pkg-config
      nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev libstb-dev googletest fonts-dejavu-core
      python3 chromium librsvg2-bin brotli)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get "${APT_OPTS[@]}" update -qq >/dev/null
  $SUDO apt-get "${APT_OPTS[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
export NODE_PATH=/usr/share/nodejs

# --- the libraries, from Debian's source packages ------------------------------------------
# name of the source package, then the folder it unpacks to
SOURCES=(bullet sqlite3 freetype libsdl2 libsdl2-ttf libsdl2-mixer)
fetch_sources() {
  if ! apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -q '^Sources$'; then
    echo "adding a deb-src entry for bookworm main"
    $SUDO tee /etc/apt/sources.list.d/hoprush-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get "${APT_OPTS[@]}" update -qq >/dev/null
  fi
  mkdir -p "$DEPS/src"
  for s in "${SOURCES[@]}"; do
    [ -f "$DEPS/src/.$s.fetched" ] && continue
    echo "fetching the source of $s"
    (cd "$DEPS/src" && apt-get source -qq "$s" >/dev/null 2>&1) || {
      echo "build-web: apt-get source $s failed" >&2
      exit 1
    }
    touch "$DEPS/src/.$s.fetched"
  done
}
srcdir() { find "$DEPS/src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | sort | tail -1; }

build_deps() {
  local stamp=$DEPS/.built-v1
  [ -f "$stamp" ] && return 0
  fetch_sources
  mkdir -p "$PREFIX" "$DEPS/work"
  local flags="-O2"
  local cm=(emcmake cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
            -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF
            -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -Wno-dev)

  echo "building Bullet"
  "${cm[@]}" -S "$(srcdir bullet)" -B "$DEPS/work/bullet" -DBUILD_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF \
    -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF -DUSE_DOUBLE_PRECISION=OFF >/dev/null
  cmake --build "$DEPS/work/bullet" -j"$JOBS" --target BulletDynamics BulletCollision LinearMath >/dev/null
  cmake --install "$DEPS/work/bullet" >/dev/null 2>&1 || true
  mkdir -p "$PREFIX/lib" "$PREFIX/include/bullet"
  cp "$DEPS"/work/bullet/src/*/lib*.a "$PREFIX/lib/"
  (cd "$(srcdir bullet)/src" && find . -name '*.h' -exec cp --parents {} "$PREFIX/include/bullet/" \;)

  echo "building SQLite"
  local sq; sq=$(srcdir sqlite3)
  # The amalgamation, as the game's native build uses it: one file, threads off in the browser.
  mkdir -p "$DEPS/work/sqlite"
  if [ ! -f "$DEPS/work/sqlite/sqlite3.c" ]; then
    (cd "$DEPS/work/sqlite" && "$sq/configure" --disable-tcl >/dev/null && make -j"$JOBS" sqlite3.c >/dev/null)
  fi
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_SYNCHRONOUS=1 \
    -c "$DEPS/work/sqlite/sqlite3.c" -o "$DEPS/work/sqlite/sqlite3.o"
  emar rcs "$PREFIX/lib/libsqlite3.a" "$DEPS/work/sqlite/sqlite3.o"
  cp "$DEPS/work/sqlite/sqlite3.h" "$sq/src/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null || cp "$DEPS/work/sqlite/sqlite3.h" "$PREFIX/include/"

  echo "building FreeType"
  "${cm[@]}" -S "$(srcdir freetype)" -B "$DEPS/work/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >/dev/null
  cmake --build "$DEPS/work/freetype" -j"$JOBS" >/dev/null
  cmake --install "$DEPS/work/freetype" >/dev/null

  echo "building SDL2"
  "${cm[@]}" -S "$(srcdir libsdl2)" -B "$DEPS/work/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >/dev/null
  cmake --build "$DEPS/work/sdl2" -j"$JOBS" >/dev/null
  cmake --install "$DEPS/work/sdl2" >/dev/null

  echo "building SDL2_ttf"
  "${cm[@]}" -S "$(srcdir libsdl2-ttf)" -B "$DEPS/work/sdl2_ttf" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_INSTALL=ON -DSDL2_DIR="$PREFIX/lib/cmake/SDL2" >/dev/null
  cmake --build "$DEPS/work/sdl2_ttf" -j"$JOBS" >/dev/null
  cmake --install "$DEPS/work/sdl2_ttf" >/dev/null

  echo "building SDL2_mixer"
  # The game synthesises its sounds: no codecs.
  "${cm[@]}" -S "$(srcdir libsdl2-mixer)" -B "$DEPS/work/sdl2_mixer" -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_INSTALL=ON -DSDL2_DIR="$PREFIX/lib/cmake/SDL2" >/dev/null
  cmake --build "$DEPS/work/sdl2_mixer" -j"$JOBS" >/dev/null
  cmake --install "$DEPS/work/sdl2_mixer" >/dev/null

  touch "$stamp"
}

# GoogleTest (Debian's googletest package is its source) for the tests under node, with the
# game's WebAssembly exceptions.
build_gtest() {
  local stamp=$DEPS/.built-gtest-v2
  [ -f "$stamp" ] && return 0
  echo "building GoogleTest"
  rm -rf "$DEPS/work/gtest"
  emcmake cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_CXX_FLAGS="-O2 -fwasm-exceptions" -S /usr/src/googletest -B "$DEPS/work/gtest" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=ON -Wno-dev >/dev/null
  cmake --build "$DEPS/work/gtest" -j"$JOBS" >/dev/null
  cmake --install "$DEPS/work/gtest" >/dev/null
  touch "$stamp"
}

build_deps
build_gtest

# --- the game ----------------------------------------------------------------------------------
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/web-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DHOPRUSH_BENCH=OFF -DHOPRUSH_WEB_DEPS="$PREFIX" >/dev/null
fi
cmake --build "$BUILD_DIR" -j"$JOBS"
echo "built $BUILD_DIR/hoprush.js (node) and $BUILD_DIR/web/index.html (the page)"

# --- the size budget (README): what a phone downloads, gzipped ----------------------------------
budget() {  # FILE MAX_BYTES
  local gz
  gz=$(gzip -9c "$1" | wc -c)
  echo "  $(basename "$1"): $(($(stat -c %s "$1") / 1024)) kB, $((gz / 1024)) kB gzipped (budget $(($2 / 1024)) kB)"
  if [ "$gz" -gt "$2" ]; then
    echo "build-web: $1 is over its size budget" >&2
    return 1
  fi
}
over=0
budget "$BUILD_DIR/web/index.wasm" $((2500 * 1024)) || over=1
budget "$BUILD_DIR/web/index.js" $((100 * 1024)) || over=1
budget "$BUILD_DIR/web/index.data" $((1536 * 1024)) || over=1
budget "$BUILD_DIR/hoprush.wasm" $((2500 * 1024)) || over=1
exit $over
