#!/usr/bin/env bash
# Installs the Debian packages OLMA needs to build and test, but only those that are missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libchafa-dev libglib2.0-dev libpng-dev
  console-setup-linux
  python3 python3-pyte tmux libsixel-bin
  xterm xvfb x11-apps imagemagick xfonts-base
  mlterm screen stterm
  xdotool x11-utils xfonts-base fonts-dejavu-core kitty libgl1-mesa-dri
  konsole foot weston
  dpkg-dev groff-base librsvg2-bin libfast-float-dev lintian
  libsdl2-dev libvterm-dev console-data openbox
)
# Extra packages for one target (for example the fuzzing toolchain) come as arguments.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
# console-setup-linux pulls in a keyboard configuration that would ask questions otherwise.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
