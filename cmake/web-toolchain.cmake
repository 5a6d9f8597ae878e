# The browser build: Debian's emscripten (scripts/build-web.sh, or cmake --preset web).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# Tests and tools run under node; the generated loader needs Debian's acorn (NODE_PATH).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node)
