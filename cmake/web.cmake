# The browser build's libraries: built from Debian's source packages by scripts/build-web.sh
# into HOPRUSH_WEB_DEPS (its prefix), plus Debian's header-only libraries, seen through a
# folder of links so that the host's own system headers stay out of the browser build.
set(HOPRUSH_WEB_DEPS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH "Prefix of the browser build's libraries")
set(WEB_LIB "${HOPRUSH_WEB_DEPS}/lib")
set(WEB_INC "${HOPRUSH_WEB_DEPS}/include")
if(NOT EXISTS "${WEB_LIB}/libBulletDynamics.a")
  message(FATAL_ERROR "${HOPRUSH_WEB_DEPS} holds no libraries: build with scripts/build-web.sh")
endif()

set(HOST_INC "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${HOST_INC}")
foreach(d nlohmann spdlog fmt CLI stb)
  if(NOT EXISTS "${HOST_INC}/${d}")
    file(CREATE_LINK "/usr/include/${d}" "${HOST_INC}/${d}" SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${HOST_INC}")
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt INTERFACE "${HOST_INC}")
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog INTERFACE "${HOST_INC}")
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY=1 SPDLOG_FMT_EXTERNAL=1 SPDLOG_NO_TLS=1)
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE "${HOST_INC}")
add_library(Threads::Threads INTERFACE IMPORTED)

add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_link_libraries(PkgConfig::BULLET INTERFACE "${WEB_LIB}/libBulletDynamics.a" "${WEB_LIB}/libBulletCollision.a"
                      "${WEB_LIB}/libLinearMath.a")
set(BULLET_INCLUDE_DIRS "${WEB_INC}/bullet")
add_library(SQLite::SQLite3 INTERFACE IMPORTED)
target_include_directories(SQLite::SQLite3 INTERFACE "${WEB_INC}")
target_link_libraries(SQLite::SQLite3 INTERFACE "${WEB_LIB}/libsqlite3.a")

add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE "${WEB_INC}/SDL2")
target_link_libraries(PkgConfig::SDL2 INTERFACE "${WEB_LIB}/libSDL2_mixer.a" "${WEB_LIB}/libSDL2_ttf.a"
                      "${WEB_LIB}/libfreetype.a" "${WEB_LIB}/libSDL2.a")
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)

add_library(GTest::gtest INTERFACE IMPORTED)
target_include_directories(GTest::gtest INTERFACE "${WEB_INC}")
target_link_libraries(GTest::gtest INTERFACE "${WEB_LIB}/libgtest.a")
add_library(GTest::gtest_main INTERFACE IMPORTED)
target_link_libraries(GTest::gtest_main INTERFACE "${WEB_LIB}/libgtest_main.a" GTest::gtest)

# Exceptions are the game's error path (bad input, a failed store): WebAssembly's own.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1 -sUSE_SDL=0)
