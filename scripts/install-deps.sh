#!/usr/bin/env bash
# Installs every Debian package Cueloom needs to build, test and run (all layers).
# Idempotent: packages already present are skipped, so a second run takes about a second.
# Packages are installed without their recommendations, so everything the build links, the tests run
# and the program loads at run time is named here, also what usually arrives only as a recommendation
# (GMock beside GoogleTest, Qt's platform plugins, the SVG image plugin).
set -euo pipefail

packages=(
  # build and tests
  cmake ninja-build g++ pkg-config make libgtest-dev libgmock-dev googletest libbenchmark-dev jq
  # core
  libicu-dev libpugixml-dev libxml2-utils nlohmann-json3-dev libfontconfig-dev fonts-noto-cjk
  # services
  libcurl4-openssl-dev libssl-dev libavformat-dev libavcodec-dev libavutil-dev ffmpeg
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus dbus-x11 libcpp-httplib-dev
  # model, window and sheets (the platform plugins: xcb on a desktop, offscreen for the tests and the
  # build; the SVG plugins draw the wordmark and the symbols into PNGs as the program is built)
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 libxcb1-dev
  # Qt's own texts (file and colour dialogs, message box buttons, context menus) in Chinese
  qt6-translations-l10n
  # Chinese typed through fcitx5, the usual input method (ibus needs nothing beyond Qt itself)
  fcitx5-frontend-qt6
  # GUI tests: a display of their own, a window manager for the window's stacking states, a user's
  # pointer and keys and window lookups (xdotool); the desktop entry's and the MIME package's checks
  xvfb xauth x11-utils openbox xdotool desktop-file-utils shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
