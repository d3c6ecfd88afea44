#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Idempotent: asks apt only for what
# is missing, so a warm machine does nothing and a fresh one gets everything.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-serialization-dev libboost-context-dev libboost-system-dev libsleef-dev
  liblua5.1-0-dev libloki-dev
  libsdl2-dev libx11-dev xvfb xauth xdotool x11-apps
  xfonts-base  # the core X fonts that the system's message box draws its text with
  x11-utils  # xwininfo: the window tests find the system's message box
  gdb  # the window tests keep a stuck program's thread stacks
  valgrind  # tools/unit-tick-instructions.sh counts the tick's instructions under callgrind
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libstb-dev
  glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev
  libfreetype-dev fonts-dejavu-core
  libopenal-dev libvorbis-dev libogg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
