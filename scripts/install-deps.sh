#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need.
# Quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build lld pkg-config git python3 python3-fonttools
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-httpserver-dev qt6-websockets-dev
  qt6-multimedia-dev qt6-svg-dev qcoro-qt6-dev
  libgl-dev libxkbcommon-dev libglib2.0-dev libfontconfig-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libespeak-ng-dev espeak-ng espeak-ng-data libwebrtc-audio-processing-dev libspeexdsp-dev flite
  festival festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts
  libarchive-dev libsndfile1-dev libsqlite3-dev libsimdjson-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-manrope fonts-sora fonts-material-design-icons-iconfont
  gnome-keyring gcr dbus dbus-x11 libsecret-1-dev xdotool openbox
  openssl sox xvfb xauth x11-utils python3
  at-spi2-core python3-pyatspi
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
