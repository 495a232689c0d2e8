#!/usr/bin/env bash
# Cross-builds velmora_base and its Windows tests with mingw-w64 and runs them under wine64.
# Exit 77 (shown as skipped by ctest) where mingw-w64 or wine64 is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
WINE="$(command -v wine64 || true)"
[ -n "$WINE" ] || WINE=/usr/lib/wine/wine64
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x "$WINE" ]; then
  echo "windows tests SKIPPED: mingw-w64 or wine64 is not installed (scripts/install-deps.sh)"
  exit 77
fi
mkdir -p "$BUILD_DIR"
MINGW_DIR="$(cd "$BUILD_DIR" && pwd)/mingw"
cmake -S . -B "$MINGW_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BASE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >"$MINGW_DIR.configure.log" 2>&1 ||
  { cat "$MINGW_DIR.configure.log"; exit 1; }
cmake --build "$MINGW_DIR" -j "$(nproc 2>/dev/null || echo 2)" --target windows_base_tests
# A private wine prefix, made once; no display is needed for console programs.
export WINEPREFIX="$MINGW_DIR/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec "$WINE" "$MINGW_DIR/tests/windows/windows_base_tests.exe"
