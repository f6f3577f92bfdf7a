#!/usr/bin/env bash
# Every figure of the client's work as it grows, and of the main road from the node to the
# user, from one run on a Release-like build (bash scripts/build.sh, or cmake -B build with
# the default build type). Each benchmark measures its own baseline in the same run and
# prints its ratio and goal; the machine's load is printed before each one and at the end.
#
#   bench/run_all.sh [--quick]
# BUILD_DIR (default build) is the build folder; BENCH_CPUS (a taskset list, e.g. "4-7")
# pins every benchmark to those cores; PAGE_WAYS (comma-separated) limits the ways of handing
# events to the page that are measured (default: all of them). --quick runs one round each
# (figures are then noisier).
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=3
[ "${1:-}" = "--quick" ] && ROUNDS=1
B="$BUILD_DIR/bench"

[ -f "$BUILD_DIR/CMakeCache.txt" ] || { echo "error: no build in $BUILD_DIR (bash scripts/build.sh)" >&2; exit 2; }
# An empty build type is the project's default, RelWithDebInfo.
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
type=${type:-RelWithDebInfo}
case "$type" in
  Release | RelWithDebInfo) ;;
  *) echo "error: $BUILD_DIR is a '$type' build; benchmarks need Release or RelWithDebInfo (bash scripts/build.sh)" >&2
     exit 2 ;;
esac
if grep -q '^MARNOX_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  echo "error: $BUILD_DIR is sanitized; benchmarks need an ordinary build" >&2
  exit 2
fi
for t in many_terminals_bench codec_bench event_loop_bench headless_output_bench keystroke_latency_bench; do
  [ -x "$B/$t" ] || { echo "error: $B/$t is missing: cmake --build $BUILD_DIR --parallel 3 --target $t" >&2; exit 2; }
done

PIN=()
[ -n "${BENCH_CPUS:-}" ] && PIN=(taskset -c "$BENCH_CPUS")
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
failed=()

load() { cut -d' ' -f1-3 /proc/loadavg; }

# run NAME COMMAND...: runs one benchmark, its output shown and kept for the summary.
run() {
  local name=$1
  shift
  echo
  echo "=== $name   [load average $(load), $(nproc) cores]"
  "$@" 2>&1 | tee "$LOGS/$name.log"
  local rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    echo "!!! $name FAILED (status $rc)"
    failed+=("$name")
  fi
}

echo "Benchmarks of $(git rev-parse --short HEAD 2>/dev/null || echo '?') ($type build in $BUILD_DIR), $(date -u '+%F %T') UTC"
echo "load average $(load) on $(nproc) cores${BENCH_CPUS:+, pinned to cores $BENCH_CPUS}"

# 1. Many terminals at once.
run many_terminals "${PIN[@]}" "$B/many_terminals_bench" "$ROUNDS"

# 2. Large lists: the codec alone, then through the link to the event.
run lists_codec "${PIN[@]}" "$B/codec_bench" --benchmark_color=false --benchmark_filter=BM_ListDecodeVsParse
run lists_link "${PIN[@]}" "$B/event_loop_bench" --benchmark_color=false --benchmark_filter=BM_ListToEvent

# 3. The main road: output to the host's stdout, to recorded events, keystrokes under output,
# output into the page.
run output_stdout "${PIN[@]}" "$B/headless_output_bench"
run output_events "${PIN[@]}" "$B/event_loop_bench" --benchmark_color=false --benchmark_filter='BM_RawBeastRead|BM_ReaderToOutputEvents' \
  --benchmark_repetitions="$ROUNDS" --benchmark_report_aggregates_only=true
run keystrokes_100MBps "${PIN[@]}" "$B/keystroke_latency_bench" 1 100
run keystrokes_flood "${PIN[@]}" "$B/keystroke_latency_bench" 1 0
if [ -x "$B/page_output_bench" ]; then
  run page "${PIN[@]}" scripts/with-desktop.sh "$B/page_output_bench" "$ROUNDS" ${PAGE_WAYS:+"$PAGE_WAYS"}
else
  echo "=== page: not built (a build without the GTK front end)"
  failed+=(page)
fi

# The figures with their goals, from the logs above.
# The benchmark library colours its table; a figure printed after it starts with the reset
# code, which would hide it from a pattern anchored at the line's start.
pick() { [ -f "$LOGS/$1.log" ] && sed 's/\x1b\[[0-9;]*m//g' "$LOGS/$1.log" | grep -E "$2" | sed 's/^/  /'; }
echo
echo "=== Summary   [load average $(load)]"
echo "1. Many terminals at once"
pick many_terminals 'aggregate|least share|keystroke to node|hand-offs|host rss|complete and in order'
echo "2. Large lists (codec alone; through the link to the event)"
pick lists_codec '^[a-z]|^  '
pick lists_link '^[a-z]|^  '
echo "3. The main road (goals: stdout >= 0.8x, events >= 0.9x, keystroke at 100 MB/s p50 <= 1.5x and p99 <= 2x,"
echo "   page >= 0.95x of the bare web view, quiet and busy)"
pick output_stdout 'to the host.s stdout|hand-offs: .*median|host rss'
pick output_events '^output events|hand-offs'
echo "  keystrokes at 100 MB/s:"
pick keystrokes_100MBps 'ratio under output|^output during'
echo "  keystrokes with output as fast as the link takes it:"
pick keystrokes_flood 'ratio under output|^output during'
pick page '^==|way in use|ceiling|pair by pair'
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
