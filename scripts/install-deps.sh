#!/usr/bin/env bash
# Installs every Debian package the project needs. Does nothing when all are present.
# Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake pkg-config ninja-build
  libopencv-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  # The review's player: Qt Multimedia with its GStreamer back end's demuxers and decoders.
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  nlohmann-json3-dev libcli11-dev
  # XXH3 hashes a whole recording at the speed the disk reads, for the stored analyses' key;
  # header-only, so that the mingw-w64 build uses the same header.
  libxxhash-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg time
  # The Debian package: dpkg-shlibdeps computes its dependencies; scripts/check-deb.sh installs
  # it into a fresh root made with debootstrap.
  dpkg-dev debootstrap
  fonts-dejavu-core
  # FreeType and the fonts of velmora-synth's score-display styles: the harness's styles are
  # chosen on DejaVu and checked on Liberation, FreeFont and Roboto.
  libfreetype-dev fonts-dejavu-extra fonts-liberation2 fonts-freefont-ttf fonts-roboto-unhinted
  locales
  clang-format-14
  # The fuzz targets (scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes.
  clang-14 libclang-rt-14-dev
  # The window as a user sees it, checked by hand: a real X server, clicks and screenshots.
  xvfb xdotool imagemagick
  # The Windows side: a mingw-w64 cross-build run under wine, with GoogleTest from source.
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 googletest
)

# The tests run a job under a German locale, where the decimal separator is a comma.
TEST_LOCALE=de_DE.UTF-8
# Registered in /etc/locale.gen, so that an upgrade of the locales package, which builds the
# archive again from that list, keeps it.
have_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' &&
    grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && have_locale; then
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

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The package lists of a fresh image are often empty or stale.
  if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

if ! have_locale; then
  echo "install-deps: registering and generating the locale $TEST_LOCALE"
  if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
