#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs, when missing.
# The tests compare what the program reads of real files with what other
# tools read of them: soxi (sox), webpinfo (webp), ffprobe (ffmpeg),
# exiftool, sndfile-info (sndfile-programs), sf2dump (gigtools), identify
# (imagemagick) and file.
# Usage: deps.sh run|test|bench
set -euo pipefail

run_packages=(build-essential cmake qt6-base-dev rapidjson-dev libgl-dev fonts-liberation fonts-dejavu-core)
test_packages=("${run_packages[@]}" libgtest-dev xvfb xauth clang libclang-rt-14-dev clang-format
  python3 sox webp desktop-file-utils dpkg-dev file strace
  xdotool imagemagick librsvg2-bin man-db python3-pyatspi at-spi2-core dbus-daemon
  shared-mime-info python3-gi gir1.2-glib-2.0 appstream x11-utils
  ffmpeg libimage-exiftool-perl sndfile-programs gigtools icoutils
  timgm6mb-soundfont fluid-soundfont-gm opl3-soundfont musescore-general-soundfont-small)

# The benchmark times showriff (xawtv-tools) beside ostrovane-dump; strace, which it also uses, counts opens in the tests.
bench_packages=("${test_packages[@]}" xawtv-tools)

case "${1:-test}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  bench) wanted=("${bench_packages[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 64 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
