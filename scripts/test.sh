#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   --sanitize  builds every test program with AddressSanitizer and UndefinedBehaviorSanitizer
#               in a folder of its own (build-asan) and runs them all; the first report fails
#               its test. The Windows cross-build has no sanitizers and is left out.
# Further arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

SANITIZE=0
if [ "${1:-}" = "--sanitize" ]; then
  SANITIZE=1
  shift
fi

./scripts/install-deps.sh

JOBS="$(nproc 2>/dev/null || echo 2)"

if [ "$SANITIZE" = 1 ]; then
  BUILD_DIR="${BUILD_DIR:-build-asan}"
  # No -Werror: g++ 12 warns falsely about its own headers under -fsanitize=address.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
    -DVELMORA_BUILD_BENCH=OFF -DVELMORA_WERROR=OFF
  cmake --build "$BUILD_DIR" -j "$JOBS"
  export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export QT_QPA_PLATFORM=offscreen
  exec ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -E '^windows_base_tests$' "$@"
fi

BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
# The code's format is part of the build's checks.
if ! cmake --build "$BUILD_DIR" --target format-check >"$BUILD_DIR/format-check.log" 2>&1; then
  grep -E '^/.*: (error|warning): ' "$BUILD_DIR/format-check.log" >&2 || tail -5 "$BUILD_DIR/format-check.log" >&2
  echo "test.sh: clang-format-14 wants changes (cmake --build $BUILD_DIR --target format)" >&2
  exit 1
fi
# The packages a user unpacks or installs must hold the programs and the desktop entry with
# its icon; the Debian package must also pull in ffmpeg and the libraries the programs link.
rm -f "$BUILD_DIR"/velmora-*-Linux.tar.gz "$BUILD_DIR"/velmora_*.deb
if ! cmake --build "$BUILD_DIR" --target package >"$BUILD_DIR/package.log" 2>&1; then
  tail -20 "$BUILD_DIR/package.log" >&2
  echo "test.sh: cmake --build $BUILD_DIR --target package failed" >&2
  exit 1
fi
package_fault() {
  echo "test.sh: $1" >&2
  exit 1
}
icon="$(sed -n 's/^Icon=//p' packaging/velmora.desktop)"
listing="$(tar tzf "$BUILD_DIR"/velmora-*-Linux.tar.gz)"
for f in bin/velmora bin/velmora-cli bin/FFMPEG.txt bin/app_icon.png share/applications/velmora.desktop \
  "share/pixmaps/$icon.png"; do
  grep -q "/$f\$" <<<"$listing" || package_fault "the .tar.gz lacks $f"
done
deb="$(ls "$BUILD_DIR"/velmora_*_amd64.deb)"
listing="$(dpkg-deb -c "$deb" | awk '{ print $NF }')"
for f in usr/bin/velmora usr/bin/velmora-cli usr/share/applications/velmora.desktop \
  "usr/share/pixmaps/$icon.png" "usr/share/icons/hicolor/256x256/apps/$icon.png"; do
  grep -qx "\./$f" <<<"$listing" || package_fault "the .deb lacks /$f"
done
# ffmpeg comes as a dependency: a note on where to put it would mislead, and /usr/bin is no
# place for a text file.
! grep -qE 'FFMPEG.txt|app_icon' <<<"$listing" || package_fault "the .deb carries a note or an image in /usr/bin"
depends="$(dpkg-deb -f "$deb" Depends)"
for d in ffmpeg libqt6widgets6 libopencv-imgproc; do
  grep -qE "(^|, )$d[^,]*(,|\$)" <<<"$depends" || package_fault "the .deb does not depend on $d: $depends"
done
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
