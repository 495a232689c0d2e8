#!/usr/bin/env bash
# Times the job and its joins against ffmpeg's plain decode, measured in the same run (the
# machine is shared and noisy, so only the ratios compare between runs).
#
#   bench/job_speed.sh [job] [--session NAME] [--recorder plain|screen|screen-hevc] [--fps N]
#                      [--no-join]
#       Renders bench/scenarios/session_NAME.json once (cached in build/bench-cache; default
#       30min: 30 minutes, three matches, 27 goals) at N frames per second (default 60) in the
#       recorder's encoding (default screen: x264 with B-frames and a key frame every 2 s, as
#       screen recorders encode; plain: velmora-synth's own, 30 fps for the older figures;
#       screen-hevc: HEVC with B-frames), times the plain decode
#       `ffmpeg -i REC -f null -`, then runs the whole job through velmora-cli and times each
#       stage from the job's own log lines. Prints each stage as a ratio to the plain decode,
#       and the peak memory of the job's own process, of its largest ffmpeg child, and of the
#       largest process of the whole run (/usr/bin/time -v). Then the physical limit of the
#       job: the plain decode plus one encode of the delivered highlights with the clips'
#       settings (libx264 veryfast CRF 18, AAC 192k), and the job's ratio to it. Last, the
#       targets: the score-display stage at most 0.6 plain decodes, the whole job at most 0.8
#       of the limit (peak memory: compare with a run of the older build, CLI=...).
#       The job runs with a home folder of its own, so that no stored analysis is reused.
#       CLI=PATH runs another velmora-cli build (an older one, for before-and-after figures).
#       CLI_ARGS="--fast" passes further options to the job. ANALYSIS_OUT=FILE keeps the job's
#       stored analysis (events and goals) there, to compare two builds or settings.
#       --no-join refuses the job's crossfade join (its ffmpeg exits at once), for a join that
#       would not fit in memory; the job then fails at that stage and the stages before it
#       are still timed.
#
#   bench/job_speed.sh join [N ...]
#       Joins N cached 1080p30 clips of about 10 s with crossfades (build/bench/join_bench;
#       default counts 10 20 40) and prints its time, as a ratio to decoding the same clips
#       once, and its peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
CACHE="$BUILD_DIR/bench-cache"
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "missing $TIME: install the Debian package time (scripts/install-deps.sh)" >&2; exit 1; }
need() {
  [ -x "$1" ] || { echo "missing $1: build first (./scripts/test.sh or ./scripts/run.sh)" >&2; exit 1; }
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
# "Maximum resident set size (kbytes)" and "Elapsed (wall clock) time" from time -v output.
peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
wall_s() {
  awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$1"
}

# User plus system seconds of a time -v output: with the machine shared, processor time moves
# less than the wall clock with the load of the others.
cpu_s() {
  awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.2f", u + s }' "$1"
}

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Seconds of `ffmpeg -i FILE -f null -`, summed over the files.
plain_decode() {
  local total=0 f
  for f in "$@"; do
    "$TIME" -v -o "$WORK/decode.time" ffmpeg -v error -i "$f" -f null -
    total=$(awk -v a="$total" -v b="$(wall_s "$WORK/decode.time")" 'BEGIN { print a + b }')
    cpu_s "$WORK/decode.time" >>"$WORK/decode.cpu"
    echo >>"$WORK/decode.cpu"
  done
  echo "$total"
}

join_mode() {
  local bench="$BUILD_DIR/bench/join_bench"
  need "$bench"
  local counts=("$@")
  [ ${#counts[@]} -gt 0 ] || counts=(10 20 40)
  local clips="$CACHE/join_clips"
  printf '%-8s %9s %14s %9s %12s\n' "clips" "seconds" "decode of them" "ratio" "peak RSS MB"
  local n
  for n in "${counts[@]}"; do
    "$bench" "$n" --cache "$clips" --only-clips
    local decode
    decode=$(plain_decode $(seq -f "$clips/keyed_clip_%03g.mp4" 1 "$n"))
    "$TIME" -v -o "$WORK/join.time" "$bench" "$n" --cache "$clips" >"$WORK/join.out" 2>"$WORK/join.log" || {
      echo "join of $n clips failed:" >&2; tail -5 "$WORK/join.log" >&2; continue
    }
    local secs
    secs=$(wall_s "$WORK/join.time")
    printf '%-8s %9s %14s %9s %12s\n' "$n" "$secs" "$decode" "$(ratio "$secs" "$decode")" \
      "$(mb "$(peak_kb "$WORK/join.time")")"
    sed 's/^/  /' "$WORK/join.out"
  done
}

# An ffmpeg in front of the real one on the PATH: records each child's peak memory and
# output file, and with REFUSE_JOIN set refuses the crossfade graph.
write_ffmpeg_wrapper() {
  local dir="$1" real
  real="$(command -v ffmpeg)"
  mkdir -p "$dir"
  ln -sf "$(command -v ffprobe)" "$dir/ffprobe"
  cat >"$dir/ffmpeg" <<EOF
#!/bin/sh
out=ffmpeg
for a in "\$@"; do
  case "\$a" in *.mp4) out="\$a" ;; *xfade=*) [ -n "\${REFUSE_JOIN:-}" ] && exit 1 ;; esac
done
$TIME -a -o "\$CHILD_LOG" -f "%M %e %U %S \${out##*/}" "$real" "\$@" &
child=\$!
# The job stops its encode by signalling this script: pass that on to ffmpeg.
trap 'pkill -TERM -P \$child' TERM INT
while :; do
  wait \$child && exit 0
  st=\$?
  kill -0 \$child 2>/dev/null || exit \$st
done
EOF
  chmod +x "$dir/ffmpeg"
}

job_mode() {
  local session=30min refuse="" recorder=screen fps=60
  while [ $# -gt 0 ]; do
    case "$1" in
      --session) session="$2"; shift 2 ;;
      --recorder) recorder="$2"; shift 2 ;;
      --fps) fps="$2"; shift 2 ;;
      --no-join) refuse=1; shift ;;
      *) echo "unknown option $1" >&2; exit 2 ;;
    esac
  done
  local synth="$BUILD_DIR/tools/synth/velmora-synth" cli="${CLI:-$BUILD_DIR/src/cli/velmora-cli}"
  need "$synth"
  need "$cli"
  # The older figures' recording keeps its name.
  local name="session_$session"
  [ "$recorder" = plain ] && [ "$fps" = 30 ] || name="session_$session-$recorder-$fps"
  local rec="$CACHE/$name.mp4"
  mkdir -p "$CACHE"
  if [ ! -s "$rec" ]; then
    echo "rendering bench/scenarios/session_$session.json at 1080p$fps, $recorder (once) ..." >&2
    "$synth" --scenario "bench/scenarios/session_$session.json" --out "$rec" \
      --truth "$CACHE/$name.truth.json" --fps "$fps" --recorder "$recorder" --quiet
  fi

  # The load of a shared machine drifts over a long job: decode before and after it, and
  # take the mean as the baseline.
  local decode_before decode_after decode
  decode_before=$(plain_decode "$rec")

  write_ffmpeg_wrapper "$WORK/bin"
  : >"$WORK/children.log"
  mkfifo "$WORK/stderr"
  local t0=$EPOCHREALTIME
  mkdir -p "$WORK/home"
  env -u XDG_CACHE_HOME HOME="$WORK/home" PATH="$WORK/bin:$PATH" CHILD_LOG="$WORK/children.log" REFUSE_JOIN="$refuse" \
    "$TIME" -v -o "$WORK/job.time" "$cli" "$rec" -o "$WORK/out" ${CLI_ARGS:-} >"$WORK/job.out" 2>"$WORK/stderr" &
  local tpid=$!
  # Each log line with the moment it arrived; the job's own peak from its VmHWM meanwhile.
  local cli_pid="" line
  while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
    if [ -z "$cli_pid" ]; then
      cli_pid=$(pgrep -P "$tpid" | head -1 || true)
      [ -n "$cli_pid" ] && (while kill -0 "$cli_pid" 2>/dev/null; do
        awk '/^VmHWM/ { print $2 }' "/proc/$cli_pid/status" >"$WORK/cli.hwm.new" 2>/dev/null &&
          mv "$WORK/cli.hwm.new" "$WORK/cli.hwm"
        sleep 0.5
      done) &
    fi
  done <"$WORK/stderr" >"$WORK/job.log"
  local status=0
  wait "$tpid" || status=$?
  local t1=$EPOCHREALTIME
  wait
  decode_after=$(plain_decode "$rec")
  decode=$(awk -v a="$decode_before" -v b="$decode_after" 'BEGIN { printf "%.2f", (a + b) / 2 }')
  local decode_cpu
  decode_cpu=$(awk 'NF { s += $1; n++ } END { printf "%.2f", s / n }' "$WORK/decode.cpu")

  local duration
  duration=$(ffprobe -v error -show_entries format=duration -of default=nokey=1:noprint_wrappers=1 "$rec")
  echo "$name: ${duration%.*} s recording, job exit status $status"
  [ "$status" -eq 0 ] || [ -n "$refuse" ] || { tail -5 "$WORK/job.log" >&2; }
  printf '%-40s %9s %8s\n' "stage" "seconds" "ratio"
  printf '%-40s %9s %8s\n' "plain decode (ffmpeg -i REC -f null -)" "$decode" "1.00"
  printf '%-40s %9s %8s\n' "  before the job" "$decode_before" "$(ratio "$decode_before" "$decode")"
  printf '%-40s %9s %8s\n' "  after the job" "$decode_after" "$(ratio "$decode_after" "$decode")"
  # A stage runs from its first log line to the next stage's first line or the job's end.
  awk -v t0="$t0" -v t1="$t1" -v decode="$decode" -v refused="$refuse" -v ratio_file="$WORK/display.ratio" '
    function stage(name, t) {
      if (name in seen) return
      seen[name] = 1; names[++n] = name; start[n] = t
    }
    { t = $1; line = substr($0, length($1) + 2) }
    line == "Step 0" { stage("probe of the recording", t) }
    line == "Step 1" { stage("score display (crop and analysis)", t) }
    line == "Step 3" { stage("HUD-event clips", t) }
    line == "HUD" && ("HUD-event clips" in seen) { hud++ }
    line ~ /^GOAL (HOME|GUEST)$/ { goals++; stage("goal clips", t) }
    line ~ /^EXPORT/ { stage("per-match highlights", t) }
    line == "Step 4" || line == "Step 6" { stage(refused ? "crossfade join (refused)" : "crossfade join", t) }
    line == "Step 5" { stage("intro", t) }
    line == "Step 7" { stage("match cuts", t) }
    END {
      start[0] = t0; names[0] = "start-up and tool location"; start[n + 1] = t1
      for (i = 0; i <= n; i++) {
        label = names[i]
        if (label == "goal clips") label = label " (" goals ")"
        if (label == "HUD-event clips") label = label " (" hud + 0 " HUD changes)"
        secs = start[i + 1] - start[i]
        printf "%-40s %9.2f %8.2f\n", label, secs, secs / decode
        if (names[i] == "score display (crop and analysis)") display = secs
      }
      if (display > 0) print display / decode > ratio_file
      printf "%-40s %9.2f %8.2f\n", "whole job (velmora-cli)", t1 - t0, (t1 - t0) / decode
    }' "$WORK/job.log"
  printf 'realtime factor of the whole job: %sx\n' \
    "$(awk -v d="$duration" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", d / (b - a) }')"
  # The limit: one decode of the recording, one encode of what the job delivers.
  if [ -s "$WORK/out/highlights.mp4" ]; then
    "$TIME" -v -o "$WORK/encode.time" ffmpeg -v error -i "$WORK/out/highlights.mp4" \
      -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -f mp4 -y "$WORK/limit.mp4"
    local encode limit highlights_s
    encode=$(wall_s "$WORK/encode.time")
    limit=$(awk -v a="$decode" -v b="$encode" 'BEGIN { printf "%.2f", a + b }')
    highlights_s=$(ffprobe -v error -show_entries format=duration -of default=nokey=1:noprint_wrappers=1 "$WORK/out/highlights.mp4")
    printf '%-40s %9s\n' "encode of the ${highlights_s%.*} s of highlights" "$encode"
    printf '%-40s %9s %8s\n' "limit (decode + that encode)" "$limit" "$(ratio "$limit" "$decode")"
    local job_s job_ratio
    job_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    job_ratio=$(ratio "$job_s" "$limit")
    printf 'whole job: %s plain decodes, %s times the limit\n' "$(ratio "$job_s" "$decode")" "$job_ratio"
    verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "NOT met") }'; }
    local display_ratio
    display_ratio=$(cat "$WORK/display.ratio" 2>/dev/null || echo 0)
    printf 'target: score display at most 0.60 plain decodes: %.2f, %s\n' "$display_ratio" \
      "$(verdict "$display_ratio" 0.6)"
    printf 'target: whole job at most 0.80 times the limit: %s, %s\n' "$job_ratio" "$(verdict "$job_ratio" 0.8)"
    # The same in processor time, all threads and children: what a machine without idle cores
    # would see.
    local job_cpu limit_cpu
    job_cpu=$(cpu_s "$WORK/job.time")
    limit_cpu=$(awk -v a="$decode_cpu" -v b="$(cpu_s "$WORK/encode.time")" 'BEGIN { printf "%.2f", a + b }')
    printf 'processor time: plain decode %s s, whole job %s s (%s decodes), limit %s s, job %s times the limit\n' \
      "$decode_cpu" "$job_cpu" "$(ratio "$job_cpu" "$decode_cpu")" "$limit_cpu" "$(ratio "$job_cpu" "$limit_cpu")"
  fi
  local stored
  stored=$(find "$WORK/home" -path '*analyses*' -name '*.json' | head -1)
  if [ -n "$stored" ]; then
    echo "stored analysis: md5 $(md5sum <"$stored" | cut -c1-32)"
    [ -z "${ANALYSIS_OUT:-}" ] || cp "$stored" "$ANALYSIS_OUT"
  fi
  # The score display's pass writes no file, only frames to the job: the recording is the last
  # MP4 it names.
  local pass_cpu
  pass_cpu=$(awk -v rec="$(basename "$rec")" '$5 == rec { s += $3 + $4 } END { printf "%.2f", s }' "$WORK/children.log")
  printf 'processor time of the score display'"'"'s ffmpeg pass: %s s, %s plain decodes\n' \
    "$pass_cpu" "$(ratio "$pass_cpu" "$decode_cpu")"
  local largest
  largest=$(sort -n "$WORK/children.log" | tail -1)
  echo "peak memory: job process $(mb "$(cat "$WORK/cli.hwm" 2>/dev/null || echo 0)") MB," \
    "largest child $(mb "${largest%% *}") MB (${largest##* }, of $(wc -l <"$WORK/children.log") ffmpeg runs)," \
    "largest process of the run $(mb "$(peak_kb "$WORK/job.time")") MB"
}

case "${1:-job}" in
  join) shift; join_mode "$@" ;;
  job) [ $# -eq 0 ] || shift; job_mode "$@" ;;
  *) job_mode "$@" ;;
esac
