#!/usr/bin/env bash
# Installs with apt-get the Debian packages that building and testing need,
# only those that are missing (run as root on Debian 12).
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # the window
  qt6-base-dev qt6-base-dev-tools libgl-dev libjpeg-dev libx11-dev
  # the library's catalogue; tclsh makes SQLite's amalgamation for Windows
  libsqlite3-dev tcl
  # the fingerprint's hash (XXH3, header-only)
  libxxhash-dev
  # demos inside archives; bsdtar, which makes the sandbox's archives and
  # which the library benchmark compares the sync with
  libarchive-dev libarchive-tools
  # Qt's own texts in French (buttons, file dialog, edit menus)
  qt6-translations-l10n
  # tests and benchmarks (ripgrep: what scanbench --many sets ndminfo against)
  libgtest-dev libgmock-dev googletest libbenchmark-dev libsimpleini-dev ripgrep
  # the end-to-end tests: an X server without a screen and its tools, fonts
  xvfb xauth x11-utils xdotool fonts-liberation2 fonts-dejavu-core
  # opening web pages and finding the documents folder
  xdg-utils xdg-user-dirs
  # the Windows build and its tests under Wine, with Wine's fonts; the
  # screenshot of the program under Wine (xwd, then netpbm to PNG)
  g++-mingw-w64-x86-64 wine64 wine fonts-wine x11-apps netpbm
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed."
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root to install them." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
