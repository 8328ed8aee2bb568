#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that the build, the tests, the
# benchmarks and the fuzzers need, and only those that are missing, and two
# fonts: a small one with Japanese glyphs (the grid's refusal of "=" in a
# name is Japanese text, which a fresh Debian shows as a row of empty
# squares), and URW's base faces, whose script face inks past its glyphs'
# advances, which the long-line row tests need.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld make pkg-config
  qt6-base-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev curl xvfb xauth
  openbox x11-utils util-linux libxcb1-dev
  fonts-wqy-microhei fonts-urw-base35
  libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
