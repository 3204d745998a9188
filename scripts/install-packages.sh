#!/usr/bin/env bash
# Installs every Debian package the recorder, its tests and its benchmarks need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # GUI
  libwxgtk3.2-dev libglew-dev libgl-dev
  # index database
  libsqlite3-dev sqlite3
  # codecs and pictures
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libtheora-dev libogg-dev libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev
  # network cameras
  libcurl4-openssl-dev
  # the RTSP server the camera tests stream from
  gstreamer1.0-rtsp gir1.2-gst-rtsp-server-1.0 python3-gi gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # the USB I/O box on GPIO lines
  libgpiod-dev
  # test judges and the headless display
  ffmpeg curl chromium xvfb xauth openbox xdotool x11-utils imagemagick
  # the desktop under Xvfb: software OpenGL, a font, and msgfmt for test catalogues
  libgl1-mesa-dri fonts-dejavu-core gettext
  # promtool and a Prometheus server that scrapes the recorder's /metrics in the tests
  prometheus
  # decimal-comma locales, so tests can prove settings ignore the process locale
  locales
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
else
  sudo=""
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  # The tests start Prometheus themselves; the package's own service is not wanted here.
  if [[ " ${missing[*]} " == *" prometheus "* ]] && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now prometheus.service || true
  fi
fi

for locale in de_DE fi_FI; do
  if ! locale -a 2>/dev/null | grep -qi "^${locale}\.utf-\?8$"; then
    $sudo localedef -i "$locale" -f UTF-8 "${locale}.UTF-8"
  fi
done
