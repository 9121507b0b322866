#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs the main job on the demo database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${KAV_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAV_BUILD_TESTS=OFF -DKAV_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"
bin="$build/bin"

"$bin/kavdb" demo "$@"
if [ -x "$bin/Terrav" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/Terrav"
  fi
  echo "No display: start $bin/Terrav from a desktop session to use the demo database."
fi
