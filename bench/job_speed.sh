#!/usr/bin/env bash
# Times the whole job against ffmpeg's plain decode of the same recording.
# Renders a 10-minute 1080p30 session once (cached), then times, in one run:
#   1. ffmpeg -i REC -f null -         (the floor: decoding the recording once)
#   2. the HUD-crop stage alone         (the same ffmpeg command the job runs)
#   3. the whole job through velmora-cli
# and prints each as a ratio to the plain decode.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
SYNTH="$BUILD_DIR/tools/synth/velmora-synth"
CLI="$BUILD_DIR/src/cli/velmora-cli"
for exe in "$SYNTH" "$CLI"; do
  [ -x "$exe" ] || { echo "missing $exe: build first (./scripts/test.sh or ./scripts/run.sh)" >&2; exit 1; }
done

CACHE="$BUILD_DIR/bench-cache"
REC="$CACHE/session_10min.mp4"
mkdir -p "$CACHE"
if [ ! -s "$REC" ]; then
  echo "rendering the 10-minute 1080p30 session (once) ..."
  "$SYNTH" --scenario bench/scenarios/session_10min.json --out "$REC" \
    --truth "$CACHE/session_10min.truth.json" --fps 30 --quiet
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

t0=$(now)
ffmpeg -v error -i "$REC" -f null -
t1=$(now)
ffmpeg -v error -y -i "$REC" -vf "crop=420:160:0:0,scale=iw*3:ih*3,fps=12,format=gray" -an \
  -c:v libx264 -preset veryfast -crf 18 "$WORK/_hud_crop.mp4"
t2=$(now)
"$CLI" "$REC" -o "$WORK/out" >/dev/null 2>"$WORK/job.log"
t3=$(now)

decode=$(elapsed "$t0" "$t1")
crop=$(elapsed "$t1" "$t2")
job=$(elapsed "$t2" "$t3")
duration=$(ffprobe -v error -show_entries format=duration -of default=nokey=1:noprint_wrappers=1 "$REC")

printf '%-28s %9s %8s\n' "stage (recording ${duration%.*} s)" "seconds" "ratio"
printf '%-28s %9s %8s\n' "plain decode" "$decode" "1.00"
printf '%-28s %9s %8s\n' "HUD crop stage" "$crop" "$(ratio "$crop" "$decode")"
printf '%-28s %9s %8s\n' "whole job (velmora-cli)" "$job" "$(ratio "$job" "$decode")"
printf 'realtime factor of the whole job: %sx\n' "$(ratio "$duration" "$job")"
