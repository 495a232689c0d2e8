#!/usr/bin/env bash
# How far the time left that velmora-cli shows is from the truth, on fresh jobs at several
# machine loads, two lengths of session, with and without match cuts.
#
#   bench/time_left.sh [--loads "0 1 2"] [--sessions "demo 10min"] [--cuts "off on"]
#                      [--recorder screen|screen-hevc|plain] [--fps N] [--seed N]
#                      [--keep DIR] [--record DIR]
#       Each job runs velmora-cli on the session (demo: tools/synth/scenarios/demo.json, about
#       280 s; 10min: bench/scenarios/session_10min.json), rendered once (cached in
#       build/bench-cache) in the recorder's encoding (default screen: x264 with B-frames, as
#       screen recorders encode) at N frames per second (default 60; plain without --fps: the
#       scenario's own rate, the recordings the estimate's constants were first chosen on),
#       while LOAD other x264 encodes run beside it (ffmpeg from a lavfi test source at 1080p
#       on every core, as a second encode on a player's machine would). The CLI's progress
#       lines on stderr are stamped as they arrive; once the job has ended, each estimate from
#       15 % of the job's time on is set against the time the job really still took.
#       --seed renders the sessions with another seed for motion and noise (same goals).
#       --keep DIR keeps each job's stamped lines there.
#       Prints a line per job and a table: the reports, the share within 30 % of the truth (or
#       within SLACK_S seconds, default 3: the line shows whole seconds, and a job's last
#       seconds are mostly the start of its last child), the median and worst error, each
#       error as (estimate - truth) / truth. Targets: within 30 % at 90 % of the reports, none
#       off by more than half.
#       --record DIR runs the same jobs through build/bench/job_timeline instead and keeps
#       their work reports in DIR, for build/bench/time_left_replay: the estimate's constants
#       are chosen on such recordings, and checked on jobs run here that they were not
#       chosen on.
#       CLI=PATH runs another velmora-cli build (an older one, for before-and-after figures).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
CACHE="$BUILD_DIR/bench-cache"
SLACK_S="${SLACK_S:-3}"
loads="0 1 2"
sessions="demo 10min"
cuts="off on"
seed=""
keep=""
record=""
recorder=screen
fps=60
fps_given=""
while [ $# -gt 0 ]; do
  case "$1" in
    --loads) loads="$2"; shift 2 ;;
    --sessions) sessions="$2"; shift 2 ;;
    --cuts) cuts="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    --record) record="$2"; shift 2 ;;
    --recorder) recorder="$2"; shift 2 ;;
    --fps) fps="$2"; fps_given=1; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

[ "$recorder" != plain ] || [ -n "$fps_given" ] || fps=""
synth="$BUILD_DIR/tools/synth/velmora-synth"
cli="${CLI:-$BUILD_DIR/src/cli/velmora-cli}"
timeline="$BUILD_DIR/bench/job_timeline"
for f in "$synth" "$cli" $([ -z "$record" ] || echo "$timeline"); do
  [ -x "$f" ] || { echo "missing $f: build first (./scripts/test.sh or ./scripts/run.sh)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
LOAD_PIDS=()
stop_load() {
  local pid
  for pid in "${LOAD_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  LOAD_PIDS=()
}
trap 'stop_load; rm -rf "$WORK"' EXIT

# The session's recording, rendered once.
recording() {
  local name="$1" scenario
  case "$name" in
    demo) scenario=tools/synth/scenarios/demo.json ;;
    10min) scenario=bench/scenarios/session_10min.json ;;
    *) echo "unknown session $name" >&2; exit 2 ;;
  esac
  if [ "$recorder" = plain ] && [ -z "$fps" ] && [ -z "$seed" ]; then
    if [ "$name" = demo ]; then
      BUILD_DIR="$BUILD_DIR" ./scripts/demo-session.sh
      return
    fi
    fps=30 # bench/job_speed.sh's recording of it
  fi
  local rec="$CACHE/session_$name-$recorder-${fps:-own}${seed:+-seed$seed}.mp4"
  [ "$name-$recorder-$fps$seed" = 10min-plain-30 ] && rec="$CACHE/session_10min.mp4"
  if [ ! -s "$rec" ]; then
    mkdir -p "$CACHE"
    echo "rendering $scenario as $recorder${fps:+ at $fps fps}${seed:+ with seed $seed} (once) ..." >&2
    "$synth" --scenario "$scenario" --out "$rec.part.mp4" --truth "${rec%.mp4}.truth.json" \
      --recorder "$recorder" ${fps:+--fps "$fps"} ${seed:+--seed "$seed"} --quiet
    mv "$rec.part.mp4" "$rec"
  fi
  echo "$rec"
}

start_load() {
  local n="$1" i
  for ((i = 0; i < n; i++)); do
    ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=60" -t 36000 \
      -c:v libx264 -preset medium -f null - &
    LOAD_PIDS+=($!)
  done
  [ "$n" -eq 0 ] || sleep 3 # under way before the job starts
}

# One job: prints "stamp line" for every stderr line, then "end SECONDS".
run_job() {
  local rec="$1" cut="$2" out="$3"
  local args=("$rec" -o "$out")
  [ "$cut" = on ] && args+=(--match-cuts)
  local t0=${EPOCHREALTIME/./} line status=0 now
  # English lines ("3:12 left") whatever the desktop's language; a home of its own, so that
  # no stored analysis is reused.
  mkdir -p "$WORK/home"
  {
    env -u XDG_CACHE_HOME -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 HOME="$WORK/home" \
      "$cli" "${args[@]}" 2>&1 >/dev/null || status=$?
    echo "exit $status"
  } | while IFS= read -r line; do
    now=$((${EPOCHREALTIME/./} - t0))
    printf '%d.%06d %s\n' $((now / 1000000)) $((now % 1000000)) "$line"
  done
}

# Errors of one job's stamped lines: "error truth" per estimate from 15 % of the job on.
errors() {
  awk -v slack="$SLACK_S" '
    { t[NR] = $1; line[NR] = substr($0, length($1) + 2) }
    line[NR] ~ /^exit / { end = t[NR]; status = substr(line[NR], 6) }
    END {
      if (status != "0") { print "failed " status; exit }
      for (i = 1; i <= NR; i++) {
        if (t[i] < 0.15 * end || line[i] !~ /^progress / || line[i] !~ / left$/) continue
        n = split(line[i], parts, "  \302\267  ")
        est = parts[n]; sub(/ left$/, "", est)
        m = split(est, hms, ":"); s = 0
        for (k = 1; k <= m; k++) s = s * 60 + hms[k]
        truth = end - t[i]
        if (truth <= 0) continue
        err = (s - truth) / truth
        if (s - truth <= slack && truth - s <= slack) err = 0 # as good as exact on a clock
        printf "%.4f %.2f %.2f\n", err, truth, end
      }
    }'
}

summary() {
  sort -g | awk '
    { e[NR] = $1; a = $1 < 0 ? -$1 : $1; if (a <= 0.3) within++; if (a > worst) { worst = a; ws = $1 } }
    END {
      if (NR == 0) { printf "%7s %8s %9s %9s", 0, "-", "-", "-"; exit }
      printf "%7d %7.0f%% %+8.0f%% %+8.0f%%", NR, 100 * within / NR, 100 * e[int((NR + 1) / 2)], 100 * ws
    }'
}

echo "slack: errors within ${SLACK_S} s count as none"
[ -z "$record" ] || echo "recording work reports into $record"
printf '%-8s %-5s %-5s %8s %6s %7s %8s %9s %9s\n' session load cuts "job s" "load1" reports within median worst
: >"$WORK/all.err"
for session in $sessions; do
  rec="$(recording "$session")"
  for load in $loads; do
    for cut in $cuts; do
      start_load "$load"
      load1=$(cut -d' ' -f1 /proc/loadavg)
      rm -rf "$WORK/out" "$WORK/home"
      if [ -n "$record" ]; then
        mkdir -p "$record"
        name="${session}-$recorder-${fps:-own}${seed:+-seed$seed}_load${load}_cuts-$cut"
        "$timeline" "$rec" "$WORK/out" $([ "$cut" = off ] || echo --match-cut) >"$record/$name.txt"
        stop_load
        echo "$name: $(tail -1 "$record/$name.txt") (load1 $load1)"
        continue
      fi
      run_job "$rec" "$cut" "$WORK/out" >"$WORK/job.log"
      stop_load
      [ -z "$keep" ] || { mkdir -p "$keep"; cp "$WORK/job.log" "$keep/${session}_load${load}_cuts-$cut.log"; }
      errors <"$WORK/job.log" >"$WORK/job.err"
      if grep -q '^failed' "$WORK/job.err"; then
        echo "$session load $load cuts $cut: the job failed:" >&2
        tail -5 "$WORK/job.log" >&2
        continue
      fi
      end=$(awk '/ exit / { print $1 }' "$WORK/job.log")
      printf '%-8s %-5s %-5s %8.0f %6s %s\n' "$session" "$load" "$cut" "$end" "$load1" \
        "$(summary <"$WORK/job.err")"
      awk -v s="$session" -v l="$load" -v c="$cut" '{ print $1, s, l, c }' "$WORK/job.err" >>"$WORK/all.err"
    done
  done
done

[ -z "$record" ] || exit 0
echo
printf '%-22s %7s %8s %9s %9s\n' "all jobs by" reports within median worst
for l in $loads; do
  printf '%-22s %s\n' "load $l" "$(awk -v l="$l" '$3 == l { print $1 }' "$WORK/all.err" | summary)"
done
for s in $sessions; do
  printf '%-22s %s\n' "session $s" "$(awk -v s="$s" '$2 == s { print $1 }' "$WORK/all.err" | summary)"
done
for c in $cuts; do
  printf '%-22s %s\n' "match cuts $c" "$(awk -v c="$c" '$4 == c { print $1 }' "$WORK/all.err" | summary)"
done
printf '%-22s %s\n' "all" "$(awk '{ print $1 }' "$WORK/all.err" | summary)"
awk '{ a = $1 < 0 ? -$1 : $1; if (a <= 0.3) w++; if (a > m) m = a }
  END { if (NR == 0) exit
        printf "target: within 30%% at 90%% of the reports: %.0f%%, %s\n", 100 * w / NR, (w / NR >= 0.9 ? "met" : "NOT met")
        printf "target: never off by more than half: worst %.0f%%, %s\n", 100 * m, (m <= 0.5 ? "met" : "NOT met") }' "$WORK/all.err"
