#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="$(nproc 2>/dev/null || echo 2)"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
# The code's format is part of the build's checks.
if ! cmake --build "$BUILD_DIR" --target format-check >"$BUILD_DIR/format-check.log" 2>&1; then
  grep -E '^/.*: (error|warning): ' "$BUILD_DIR/format-check.log" >&2 || tail -5 "$BUILD_DIR/format-check.log" >&2
  echo "test.sh: clang-format-14 wants changes (cmake --build $BUILD_DIR --target format)" >&2
  exit 1
fi
# The package a user unpacks must hold the programs and the desktop entry.
cmake --build "$BUILD_DIR" --target package >"$BUILD_DIR/package.log" 2>&1
listing="$(tar tzf "$BUILD_DIR"/velmora-*-Linux.tar.gz)"
for f in bin/velmora bin/velmora-cli bin/FFMPEG.txt share/applications/velmora.desktop; do
  if ! grep -q "/$f\$" <<<"$listing"; then
    echo "test.sh: the package lacks $f" >&2
    exit 1
  fi
done
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
