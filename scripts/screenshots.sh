#!/usr/bin/env bash
# Pictures of Terrav's login, main window, print preview, printer set-up dialog and the template
# editor with each of its menus and its pop-up menu opened once, taken under a virtual X server by
# the TerravScreens tests (which also check each window's caption as the X server holds it). Usage: scripts/screenshots.sh [output directory]; run after a build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/asan}
out=$(realpath -m "${1:-$build/screenshots}")
mkdir -p "$out" "$build/testtmp"
cd "$build"
KAV_SCREENSHOT_DIR="$out" ctest -R '^terrav_screens_x11$' --output-on-failure
echo "Screenshots in $out"
