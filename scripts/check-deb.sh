#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root, as a user would, and runs both
# programs there: `velmora-cli --help`, a whole job on a short synthetic session, and the
# window offscreen for a few seconds. Slow and needs the Debian mirror, so test.sh leaves it
# out; run it by hand after `cmake --build build --target package`. Needs root.
#   ./scripts/check-deb.sh [DEB]     default: the newest build/velmora_*.deb
# The bare root is made once with debootstrap (cached in $DEB_ROOT_CACHE) and copied afresh for
# every run, so that nothing of an earlier run is left in it.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
CACHE="${DEB_ROOT_CACHE:-/var/tmp/velmora-deb-root}"
DEB="${1:-$(ls -t "$BUILD_DIR"/velmora_*.deb 2>/dev/null | head -1)}"
SYNTH="$BUILD_DIR/tools/synth/velmora-synth"
[ -n "$DEB" ] && [ -f "$DEB" ] || { echo "check-deb: no .deb: cmake --build $BUILD_DIR --target package" >&2; exit 1; }
[ -x "$SYNTH" ] || { echo "check-deb: build $SYNTH first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-deb: needs root (debootstrap, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || ./scripts/install-deps.sh

# The mirror this machine's apt uses (deb822 or one-line form), so the root sees the same archive.
mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '/^URIs:/ { print $2; exit }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' "$f"
  done
}
MIRROR="$(mirror | head -1)"
[ -n "$MIRROR" ] || { echo "check-deb: no Debian mirror in /etc/apt/sources.list*" >&2; exit 1; }

if [ ! -x "$CACHE/base/usr/bin/apt-get" ]; then
  echo "check-deb: debootstrap bookworm from $MIRROR into $CACHE/base (once) ..."
  rm -rf "$CACHE/base"
  mkdir -p "$CACHE"
  debootstrap --variant=minbase bookworm "$CACHE/base" "$MIRROR" >"$CACHE/debootstrap.log" 2>&1 || {
    tail -20 "$CACHE/debootstrap.log" >&2
    exit 1
  }
fi

ROOT="$CACHE/run"
cleanup() {
  local m
  for m in dev/pts dev proc; do
    if mountpoint -q "$ROOT/$m"; then
      umount "$ROOT/$m" || umount -l "$ROOT/$m"
    fi
  done
  # Never through a bind mount into the host's /dev.
  rm -rf --one-file-system "$ROOT"
}
trap cleanup EXIT
cleanup
cp -a "$CACHE/base" "$ROOT"
mount -t proc proc "$ROOT/proc"
mount --bind /dev "$ROOT/dev"
mount --bind /dev/pts "$ROOT/dev/pts"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
# The same suites as this machine (bookworm, its updates and security), nothing else.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$ROOT/etc/apt/sources.list.d/"
  rm -f "$ROOT/etc/apt/sources.list"
fi

echo "check-deb: rendering a short session ..."
mkdir -p "$ROOT/root/check"
"$SYNTH" --scenario tests/e2e/scenarios/one_match.json --out "$ROOT/root/check/session.mp4" \
  --truth "$ROOT/root/check/truth.json" --quiet
cp "$DEB" "$ROOT/root/check/"

in_root() { chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "check-deb: apt-get install ./$(basename "$DEB") ..."
in_root sh -c 'apt-get update -q >/dev/null && cd /root/check &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./velmora_*.deb' >"$CACHE/apt.log" 2>&1 || {
  tail -30 "$CACHE/apt.log" >&2
  exit 1
}
tail -3 "$CACHE/apt.log"

fail() { echo "check-deb: FAIL: $*" >&2; exit 1; }
for f in /usr/bin/velmora /usr/bin/velmora-cli /usr/share/applications/velmora.desktop; do
  [ -e "$ROOT$f" ] || fail "$f is not installed"
done
icon="$(sed -n 's/^Icon=//p' "$ROOT/usr/share/applications/velmora.desktop")"
ls "$ROOT"/usr/share/pixmaps/"$icon".png "$ROOT"/usr/share/icons/hicolor/*/apps/"$icon".png \
  >/dev/null 2>&1 || fail "no icon named $icon"

echo "check-deb: velmora-cli --help"
in_root velmora-cli --help | head -3

echo "check-deb: velmora-cli on the session (ffmpeg from the PATH) ..."
in_root sh -c 'cd /root/check && velmora-cli session.mp4 -o out' >"$CACHE/job.out" 2>"$CACHE/job.log" ||
  { tail -20 "$CACHE/job.log" >&2; fail "the job failed"; }
cat "$CACHE/job.out"
goals=$(($(wc -l <"$ROOT/root/check/out/goals.csv") - 1))
expected=$(grep -o '"team"' "$ROOT/root/check/truth.json" | wc -l)
[ "$goals" -eq "$expected" ] || fail "$goals goals cut, the session has $expected"
in_root ffprobe -v error -show_entries format=duration -of csv=p=0 /root/check/out/highlights.mp4 |
  sed 's/^/check-deb: highlights.mp4 lasts (s) /'

echo "check-deb: velmora offscreen for 5 s ..."
status=0
in_root env QT_QPA_PLATFORM=offscreen timeout 5 velmora >"$CACHE/window.log" 2>&1 || status=$?
# 124: still running when the timeout ended it, as a window should be.
[ "$status" -eq 124 ] || { cat "$CACHE/window.log" >&2; fail "velmora exited with $status"; }

echo "check-deb: passed ($goals goals cut; the window ran until stopped)"
