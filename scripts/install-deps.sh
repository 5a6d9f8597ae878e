#!/usr/bin/env bash
# Installs the Debian packages Hop Rush needs to build, test and run.
# Idempotent: prints nothing and installs nothing when everything is present.
set -euo pipefail

PKGS=(
  build-essential cmake pkg-config ninja-build
  libbullet-dev libsqlite3-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev
  libstb-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libepoxy-dev fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri libegl-mesa0 locales
  clang-14 libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev xdotool
)
# Locales the wall clock's tests run under (their dates are written differently).
LOCALES=(en_US de_DE)

# Generates the missing test locales (needs the locales package).
ensure_locales() {
  for l in "${LOCALES[@]}"; do
    if ! locale -a 2>/dev/null | grep -ix "${l}.utf8" >/dev/null; then
      echo "generating locale ${l}.UTF-8"
      $SUDO localedef -i "$l" -f UTF-8 "${l}.UTF-8"
    fi
  done
}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  ensure_locales
  exit 0
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt run (a second build script, an unattended upgrade) rather than fail.
APT_OPTS=(-o DPkg::Lock::Timeout=900)
$SUDO apt-get "${APT_OPTS[@]}" update -qq >/dev/null
$SUDO apt-get "${APT_OPTS[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
ensure_locales
