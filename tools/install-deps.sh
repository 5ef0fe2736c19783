#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need; does nothing when all are present.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format lld libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  liblua5.2-dev libluabind-dev libboost-dev libboost-serialization-dev libloki-dev libtinyxml-dev
  libpng-dev libjpeg-dev zlib1g-dev libopenjp2-7-dev libpixman-1-dev
  libvorbisidec-dev libopenmpt-dev libmpg123-dev
  libsdl2-dev libx11-dev libxss-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libunwind-dev
  libunistring-dev
  xvfb libxtst-dev openbox i3-wm
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
