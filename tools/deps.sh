#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the game and the tests need,
# only when some are missing. Runs as root; never prompts.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri
  libimgui-dev libstb-dev liblua5.4-dev libfmt-dev libtinyxml-dev libsoil-dev zlib1g-dev libflac-dev
)
if [ "${1:-}" = "--tests" ]; then
  PACKAGES+=(googletest libgtest-dev libgmock-dev xvfb xauth xdotool imagemagick libsndfile1-dev x11-utils clang-14 libclang-rt-14-dev btrfs-progs xfsprogs)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "== deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi
echo "== deps: installing ${missing[*]}"
if [ "$(id -u)" != 0 ]; then
  echo "== deps: FAILED: installing packages needs root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
echo "== deps: done"
