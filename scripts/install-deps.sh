#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test. Asks apt only for what is
# missing, so a second run takes a moment.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvips-dev libvips-tools libraw-dev libmagickcore-6.q16-dev libmagickcore-6.q16-6-extra imagemagick
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libjxr-dev libjxr-tools
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  libcli11-dev zlib1g-dev
  gimp libgimp2.0-dev
  librsvg2-dev
  libdcmtk-dev dcmtk libemf2svg-dev ffmpeg
  xvfb xauth x11-apps fonts-dejavu-core
  util-linux python3-pil
  lintian help2man desktop-file-utils appstream librsvg2-bin dpkg-dev file bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
