#!/usr/bin/env bash
# Takes the README's pictures of the window (docs/window_*.png) with the program itself: a
# real job on the demo session, offscreen, in English.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target velmora-shots velmora-synth velmora
DEMO="$(BUILD_DIR="$BUILD_DIR" ./scripts/demo-session.sh)"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD_DIR/tools/shots/velmora-shots" \
  --recording "$DEMO" --out docs --icons "$BUILD_DIR/src/app"
