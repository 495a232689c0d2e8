#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
#   ./scripts/run.sh                      the bundled demo session into ./output
#   ./scripts/run.sh REC -o DIR [options] any recording (options: velmora-cli --help)
#   ./scripts/run.sh --gui                the desktop window
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

if [ "${1:-}" = "--gui" ]; then
  cmake --build "$BUILD_DIR" -j "$JOBS" --target velmora
  exec "$BUILD_DIR/src/app/velmora"
fi

cmake --build "$BUILD_DIR" -j "$JOBS" --target velmora-cli velmora-synth
CLI="$BUILD_DIR/src/cli/velmora-cli"

if [ $# -gt 0 ]; then
  exec "$CLI" "$@"
fi

# The demo: a synthetic one-match session, rendered once and cached.
DEMO="$(BUILD_DIR="$BUILD_DIR" ./scripts/demo-session.sh)"

echo "run.sh: finding the goals in $DEMO ..."
"$CLI" "$DEMO" -o output
echo "run.sh: delivered:"
ls -l output/highlights*.mp4
