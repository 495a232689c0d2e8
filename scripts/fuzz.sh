#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz in their own folder and runs each for SECONDS (default
# 30), one after the other, on a copy of its seed corpus. Prints the executions each ran;
# exits non-zero when any found a crash, hang, leak or sanitizer report, naming the input.
#   ./scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${1:-30}"
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
# Two cores at most: the machine is shared.
JOBS=2

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
if ! command -v clang++-14 >/dev/null 2>&1 || ! installed libclang-rt-14-dev; then
  ./scripts/install-deps.sh
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DVELMORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# Corpus copies and the targets' temporary files; in memory where possible, since the stored
# analysis target writes a file per input.
work_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  work_base=/dev/shm
fi
work="$(mktemp -d "$work_base/velmora-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
findings="$BUILD_DIR/findings"
logs="$BUILD_DIR/logs"
mkdir -p "$findings" "$logs"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for corpus in tests/fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  target="$BUILD_DIR/tests/fuzz/${name}_fuzz"
  if [ ! -x "$target" ]; then
    echo "fuzz.sh: $name: no target $target" >&2
    failed=1
    continue
  fi
  mkdir -p "$work/$name/tmp"
  cp -r "$corpus" "$work/$name/corpus"
  log="$logs/$name.log"
  status=0
  TMPDIR="$work/$name/tmp" "$target" "$work/$name/corpus" \
    -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ "$status" -ne 0 ] || grep -qE '^(==[0-9]+==ERROR|SUMMARY: (Address|Undefined|Leak)Sanitizer)' "$log"; then
    failed=1
    reproducer="$(sed -n 's/.*[Tt]est unit written to \(.*\)$/\1/p' "$log" | tail -1)"
    echo "$name: FAILED after ${runs:-?} executions (exit $status); reproducer: ${reproducer:-none written}; log: $log"
    grep -m 3 -E 'ERROR|SUMMARY|fuzz property broken|deadly signal|timeout' "$log" | sed 's/^/    /' || true
  else
    echo "$name: ${runs:-?} executions, no finding"
  fi
done
exit "$failed"
