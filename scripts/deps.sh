#!/usr/bin/env bash
# Installs the Debian 12 packages JoyHarbor needs to build and test, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libicu-dev libopus-dev zlib1g-dev
  libsdl2-dev libhidapi-dev libudev-dev libsystemd-dev
  sqlite3 python3
  libpulse-dev pulseaudio pulseaudio-utils
  # Desktop automation on X11 and its test fixture (private Xvfb, openbox, buses).
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxres-dev libglib2.0-dev libatspi2.0-dev
  qt6-base-dev qt6-qpa-plugins xvfb openbox xcompmgr dbus at-spi2-core
  # The capture editor: its icon font and text font, and a second clipboard client for its tests.
  fonts-material-design-icons-iconfont fonts-dejavu-core xclip
  # The profile badges: application icons from the themes.
  hicolor-icon-theme adwaita-icon-theme
  # The main window's pictures, rendered from their SVG sources at build time.
  librsvg2-bin
  # The application menu's tests check the written entry with desktop-file-validate.
  desktop-file-utils
  # The German test locale the number-text tests build with localedef.
  locales
  # The Tilt Run game page on Qt WebEngine.
  qt6-webengine-dev
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All build dependencies are installed."
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
