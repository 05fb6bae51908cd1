#!/usr/bin/env bash
# Builds Vintrel and starts it; with no map named, it opens the bundled sample map.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/vintrel ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. Start Vintrel under a virtual X server instead:" >&2
    echo "  xvfb-run -s '-screen 0 1280x800x24' build/vintrel ${1:-examples/willow.map}" >&2
    exit 1
  fi
  if [ $# -eq 0 ] && [ -f examples/willow.map ]; then
    set -- examples/willow.map
  fi
  exec build/vintrel "$@"
fi
exec build/vintrel-cli --help
