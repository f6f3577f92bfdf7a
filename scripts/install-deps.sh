#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Marnox needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS=(
  build-essential g++ cmake ninja-build pkg-config git clang libclang-rt-14-dev
  # Links the test executables (MARNOX_TEST_LLD).
  lld
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libgnutls28-dev gnutls-bin nettle-dev
  libcurl4-gnutls-dev
  # Build input: its Mozilla roots are compiled in as the public HTTPS roots.
  ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libspdlog-dev libfmt-dev libbrotli-dev brotli
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 python3 iproute2 uuid-dev
  # The page benchmark puts six busy processes on the machine with it.
  stress-ng
  # Times each compile for the compile-cost gate (scripts/tu-cost.sh).
  time
  # The layout and lint checks (.clang-format, .clang-tidy).
  clang-format clang-tidy
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
