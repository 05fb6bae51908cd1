#!/usr/bin/env bash
# Installs the Debian packages Vintrel builds, tests and runs with (only those missing).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev libcli11-dev libyaml-cpp-dev libgraphicsmagick++1-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  nlohmann-json3-dev libsqlite3-dev libzstd-dev liblz4-dev qt6-charts-dev
  help2man librsvg2-bin dpkg-dev desktop-file-utils man-db shared-mime-info libglib2.0-bin
  libxml2-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
