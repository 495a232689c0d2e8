#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the bundled sample session.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$JOBS"

echo "run.sh: built. The job runner (velmora-cli) and the bundled sample are not there yet;"
echo "run.sh: once they are, this renders the sample session and writes highlights.mp4 to out/."
