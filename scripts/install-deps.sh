#!/usr/bin/env bash
# Installs the Debian packages OLMA needs, but only those that are missing: what building and
# running the program need, and with --test what its tests need besides.
set -euo pipefail

# The compiler and build tools, the libraries the program and its window module link, the VGA
# console fonts it embeds, python3 for the help file's build and the Python sample, and Open MPI
# for the MPI sample (a machine without it builds everything else).
packages=(
  g++ cmake make pkg-config
  libchafa-dev libglib2.0-dev libpng-dev libgif-dev libsdl2-dev libvterm-dev
  console-setup-linux console-data
  python3
  libopenmpi-dev openmpi-bin
)
# The unit tests and benchmarks, the terminals and X server the end-to-end tests drive, the
# picture tools they compare with, the package's own checks, and a single-node Slurm cluster
# (with munge for its authentication) that the cluster tests start in a temporary folder.
test_packages=(
  git libgtest-dev libgmock-dev googletest libbenchmark-dev libfast-float-dev
  python3-pyte tmux libsixel-bin
  xterm xvfb x11-apps imagemagick xfonts-base
  mlterm screen stterm
  xdotool x11-utils fonts-dejavu-core kitty libgl1-mesa-dri
  konsole foot weston openbox
  dpkg-dev file groff-base librsvg2-bin lintian bash-completion desktop-file-utils
  slurm-wlm munge
)
if [ "${1:-}" = "--test" ]; then
  packages+=("${test_packages[@]}")
  shift
fi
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
