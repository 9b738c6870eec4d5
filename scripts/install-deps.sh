#!/usr/bin/env bash
# Installs every Debian package Tessaphon needs to build, run and test.
# Skips apt entirely when everything is already present.
set -euo pipefail

# One list for the whole project: build tools, libraries, fonts and test tools.
# libjack-jackd2-dev must sit in the same install line as librtaudio-dev,
# librtmidi-dev and jackd2, or apt picks a conflicting JACK package.
# clang-22 and its sanitizer runtimes (bookworm-security) build the RealtimeSanitizer tests.
# librsvg2-bin renders the icon sizes, help2man writes the manual pages, appstream and
# desktop-file-utils validate the metainfo and desktop entry, dpkg-dev works out the
# .deb's dependencies. lv2-dev builds the plugin; liblilv-dev, lilv-utils and jalv host it in tests.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libfftw3-dev libfmt-dev libsndfile1-dev
  librtaudio-dev librtmidi-dev libjack-jackd2-dev jackd2 libasound2-dev
  libimgui-dev libglfw3-dev libgl-dev fonts-dejavu-core
  xvfb xauth xdotool pulseaudio pulseaudio-utils sox imagemagick
  clang-22 libclang-rt-22-dev
  librsvg2-bin help2man appstream desktop-file-utils dpkg-dev
  lv2-dev liblilv-dev lilv-utils jalv
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages already installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${#missing[@]} missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${PACKAGES[@]}"
echo "install-deps: done"
