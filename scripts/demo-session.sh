#!/usr/bin/env bash
# Renders the bundled demo session once (cached in BUILD_DIR/demo/) and prints its path.
# Needs velmora-synth built in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
DEMO="$BUILD_DIR/demo/demo_session.mp4"
if [ ! -s "$DEMO" ]; then
  echo "rendering the demo session (once) ..." >&2
  mkdir -p "$(dirname "$DEMO")"
  "$BUILD_DIR/tools/synth/velmora-synth" --scenario tools/synth/scenarios/demo.json \
    --out "$DEMO.part.mp4" --truth "$BUILD_DIR/demo/demo_truth.json" --quiet
  mv "$DEMO.part.mp4" "$DEMO"
fi
echo "$DEMO"
