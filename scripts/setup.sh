#!/usr/bin/env bash
# Installs every Debian package the project needs, then configures and builds.
# Safe to run again: apt skips what is there and the build is incremental.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KAVREL_BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${KAVREL_BUILD_TYPE:-RelWithDebInfo}"

PACKAGES=(
  build-essential cmake g++ pkg-config git ca-certificates openssl clang-format-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  libbullet-dev libenet-dev
  libsdl2-dev libepoxy-dev libfreetype-dev libharfbuzz-dev libfribidi-dev libpng-dev libsdl2-mixer-dev
  # off-screen drawing without a display (Mesa's software rasteriser through EGL), and the fonts
  # for Persian and Latin text
  libegl-dev libegl-mesa0 libgl1-mesa-dri fonts-noto-core fonts-dejavu-core
  libmosquitto-dev libpq-dev postgresql
  # the MQTT broker the push-message tests start on loopback
  mosquitto
  # a real SMTP server the support-mail tests start on loopback
  python3-aiosmtpd
  libcpp-httplib-dev libboost-dev
  wrk curl nginx
  # the load balancer in front of several service replicas (tests, bench, example config)
  haproxy
  # fuzz/run.sh: clang, libFuzzer's runtime (only recommended by clang, so named here) and
  # llvm-symbolizer, which turns sanitizer reports into source lines
  clang libclang-rt-14-dev llvm
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "${KAVREL_SETUP_ONLY:-0}" = "1" ]; then
  exit 0
fi

JOBS="${KAVREL_JOBS:-$(nproc)}"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${KAVREL_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$JOBS"
