#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the programs and the tests need.
set -euo pipefail
pkgs=(cmake g++ make ninja-build pkg-config ccache
      qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-serialport-dev
      qt6-declarative-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri libglx-mesa0
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth openbox xdotool libx11-dev
      desktop-file-utils shared-mime-info libglib2.0-bin
      tango-icon-theme
      # the text editor that the scripting commands start
      mousepad)
# --benchmarks: also what only the benchmarks need (-DKESTRANE_BENCHMARKS=ON).
# --fuzz: also clang with libFuzzer, for the fuzz targets (-DKESTRANE_FUZZ=ON).
# --review: also the screenshot and window tools of a review desk (review.md).
for option in "$@"; do
  case "$option" in
    --benchmarks) pkgs+=(liborocos-kdl-dev) ;;
    --fuzz) pkgs+=(clang libclang-rt-14-dev) ;;
    --review) pkgs+=(imagemagick wmctrl x11-utils) ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
