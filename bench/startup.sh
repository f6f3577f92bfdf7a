#!/usr/bin/env bash
# Start-up benchmark under a private X display: time from launch to the main window's first
# finished page load, and the idle memory of the client with its main window open.
#
#   bash bench/startup.sh [runs]
# CLIENT (default build/app/marnox) is measured against the framework's probe app
# (BUILD_DIR/web/marnox_web_probe: the same window, web view and status page with a stub
# dispatcher) measured in the same run, and the ratios are printed. Goal: client idle RSS
# under 80 MB (the client's own process; the web view's helper processes are listed apart).
. "$(dirname "$0")/launch_common.sh"

PROBE=${PROBE:-$BUILD_DIR/web/marnox_web_probe}
IDLE_SECONDS=${IDLE_SECONDS:-3}

kib_of() {  # field file -> kB value
  awk -v f="$1" '$1 == f":" {print $2; exit}' "$2" 2>/dev/null || true
}

# measure BINARY -> "startup_ms rss_kib pss_kib tree_pss_kib"
measure() {
  local bin=$1 loaded="$WORK/loaded.$RANDOM" t0 t1 pid
  rm -f "$loaded"
  t0=$(date +%s%N)
  MARNOX_BENCH_PAGE_LOADED_FILE="$loaded" MARNOX_PROBE_ID="dev.quelt.marnox.bench$RANDOM" \
    "$bin" >"$WORK/out.log" 2>&1 &
  pid=$!
  if ! page_loaded "$pid" "$loaded"; then
    echo "error: $bin loaded no page within ${TIMEOUT_SECONDS}s (log: $(tail -3 "$WORK/out.log" | tr '\n' ' '))" >&2
    return 1
  fi
  t1=$(awk '$1 == "main" {print $2; exit}' "$loaded")
  sleep "$IDLE_SECONDS"
  local rss own pss=0 p v
  rss=$(kib_of VmRSS /proc/"$pid"/status)
  own=$(kib_of Pss /proc/"$pid"/smaps_rollup)
  for p in $(descendants "$pid"); do
    v=$(kib_of Pss /proc/"$p"/smaps_rollup)
    pss=$((pss + ${v:-0}))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(((t1 - t0) / 1000000)) ${rss:-0} ${own:-0} $pss"
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# medians_of FILE -> medians of its "startup_ms rss_kib pss_kib tree_pss_kib" lines
medians_of() {
  local c out=()
  for c in 1 2 3 4; do out+=("$(awk -v c="$c" '{ print $c }' "$1" | median)"); done
  echo "${out[@]}"
}

[ -x "$PROBE" ] || { echo "error: $PROBE is missing (build the target marnox_web_probe)" >&2; exit 1; }
have_client=1
[ -x "$CLIENT" ] || have_client=0
# Warm-ups (font and shader caches of the fresh home), then the two launch by launch, so a
# busy machine slows both alike.
measure "$PROBE" >/dev/null
[ "$have_client" = 1 ] && { measure "$CLIENT" >/dev/null || exit 1; }
: >"$WORK/probe.runs"
: >"$WORK/client.runs"
for ((r = 0; r < RUNS; r++)); do
  measure "$PROBE" >>"$WORK/probe.runs" || exit 1
  [ "$have_client" = 1 ] && { measure "$CLIENT" >>"$WORK/client.runs" || exit 1; }
done
read -r bs bm bo bt < <(medians_of "$WORK/probe.runs")
awk -v s="$bs" -v m="$bm" -v o="$bo" -v t="$bt" 'BEGIN {
  printf "baseline (framework probe): start-up %d ms, idle RSS %.1f MB (PSS %.1f MB), whole tree PSS %.1f MB\n",
         s, m / 1024, o / 1024, t / 1024 }'

if [ "$have_client" = 0 ]; then
  echo "client $CLIENT is not built yet: only the baseline was measured"
  exit 0
fi
read -r cs cm co ct < <(medians_of "$WORK/client.runs")
awk -v s="$cs" -v m="$cm" -v o="$co" -v t="$ct" -v bs="$bs" -v bm="$bm" -v bo="$bo" -v bt="$bt" 'BEGIN {
  printf "client: start-up %d ms (%.2fx baseline), idle RSS %.1f MB (%.2fx baseline), PSS %.1f MB (%.2fx baseline), whole tree PSS %.1f MB (%.2fx baseline)\n",
         s, s / (bs ? bs : 1), m / 1024, m / (bm ? bm : 1), o / 1024, o / (bo ? bo : 1), t / 1024, t / (bt ? bt : 1)
  print (m < 80 * 1024 ? "goal met: client idle RSS under 80 MB" : "goal missed: client idle RSS is not under 80 MB") }'
