#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Idempotent: asks apt only for what
# is missing, so a warm machine does nothing and a fresh one gets everything.
set -euo pipefail

# Runs on one machine install at once (tools/fresh-runs.sh starts several on a new one): the second
# waits here for the first to be done rather than fail on apt's lock, then finds what it needs there.
if [[ -w /var/lock ]]; then
  exec 9>>/var/lock/tactics-install-deps.lock
  flock 9
fi

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-serialization-dev libboost-context-dev libboost-system-dev libsleef-dev
  libloki-dev
  patch  # the script engine's source takes the project's changes (Common/Scripts/engine/)
  python3  # tools/compile-alone.py: each batched file compiles on its own
  libsdl2-dev libx11-dev xvfb xauth xdotool x11-apps
  xfonts-base  # the core X fonts that the system's message box draws its text with
  x11-utils  # xwininfo: the window tests find the system's message box
  gdb  # the window tests keep a stuck program's thread stacks
  binutils  # addr2line: the crash writer symbolises a crashed program's frames in its dump
  util-linux  # unshare: the program test of a data tree on a read-only mount makes that mount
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

# The script engine is built from the language's reference source, Debian's source package lua5.1
# (Common/Scripts/engine/LuaEngine.cmake), fetched once into a cache outside the clone: apt checks what it
# downloads against the package's .dsc, the configuration checks the tarball and Debian's patch against
# the checksums of Common/Scripts/engine/lua5.1.sha256. It needs a source entry: one for bookworm's main,
# with the address and keyring of the machine's own Debian entry, is added when the machine has none.
# LUA51_SOURCE_CACHE moves the cache, for this fetch and for the configuration that reads it.
lua_source_cache=${LUA51_SOURCE_CACHE:-/var/cache/tactics-sources/lua5.1}
if ! compgen -G "$lua_source_cache/lua5.1_5.1.5-*.dsc" >/dev/null ||
  ! compgen -G "$lua_source_cache/lua5.1_5.1.5-*.debian.tar.xz" >/dev/null ||
  [[ ! -f $lua_source_cache/lua5.1_5.1.5.orig.tar.gz ]]; then
  if ! grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources &&
    ! grep -qsE '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    uri=http://deb.debian.org/debian
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
      keyring=$(awk '/^Signed-By:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    fi
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' "$uri" "$keyring" \
      >/etc/apt/sources.list.d/tactics-src.sources
  fi
  apt-get update -qq
  mkdir -p "$lua_source_cache"
  # apt fetches as its own user where it can write
  chown _apt "$lua_source_cache" 2>/dev/null || true
  (cd "$lua_source_cache" && apt-get source --download-only -qq lua5.1)
fi
