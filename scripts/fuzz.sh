#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its committed seed corpus
# (fuzz/corpus/<target>), on a scratch copy so seeds stay small.
#
#   scripts/fuzz.sh [SECONDS]         each target SECONDS (default 60)
#   scripts/fuzz.sh --total SECONDS   the whole run, build included, within SECONDS: what
#                                     the build leaves is shared between the targets
#
# The build is at -O1, or -O0 with --total (it compiles in about half the time, and a
# bounded run is mostly its build); FUZZ_OPT sets it. A change of level rebuilds everything.
# FUZZ_JOBS targets run at a time (default: the number of cores, at most 4); FUZZ_TARGETS
# names a subset ("mdns_packet tunnel_frames"); FUZZ_BUILD_DIR is the build folder (default
# build-fuzz). A target that finds a fault fails the run once the others finish; its
# reproducer is left in the build folder's findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
total=""
each=60
if [ "${1:-}" = "--total" ]; then
  total=${2:?--total needs a number of seconds}
else
  each=${1:-60}
fi
if [ -n "$total" ]; then opt=${FUZZ_OPT:--O0}; else opt=${FUZZ_OPT:--O1}; fi
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -gt 4 ] && jobs=4

bdir=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ BUILD_DIR=$bdir bash scripts/build.sh -DMARNOX_FUZZ=ON -DMARNOX_TESTS=OFF \
  -DMARNOX_BENCH=OFF -DMARNOX_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARNOX_FUZZ_OPT="$opt"
built=$(date +%s)
echo "fuzz build: $(( built - start )) s"

targets=()
for exe in "$bdir"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  name=${name#fuzz_}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets" >&2; exit 1; }

if [ -n "$total" ]; then
  # Rounds of `jobs` targets at a time, and a few seconds per target for start and merge.
  left=$(( total - (built - start) ))
  rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
  each=$(( left / rounds - 3 ))
  if [ "$each" -lt 10 ]; then
    echo "the build left $left s of $total s: every target still runs 10 s" >&2
    each=10
  fi
fi
echo "fuzzing ${#targets[@]} targets for ${each} s each, $jobs at a time"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_one() {
  local name=$1 work findings
  work=$(mktemp -d)
  findings=$bdir/findings/$name
  mkdir -p "$findings"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name"/. "$work"/
  local rc=0
  "$bdir/fuzz/fuzz_$name" -max_total_time="$each" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" > "$logs/$name.log" 2>&1 || rc=$?
  rm -rf "$work"
  # The last status line carries the coverage; the final statistics the executions.
  local runs cov ft
  runs=$(awk '/^stat::number_of_executed_units:/ { print $2 }' "$logs/$name.log")
  cov=$(grep -o 'cov: [0-9]*' "$logs/$name.log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$logs/$name.log" | tail -1 | cut -d' ' -f2)
  if [ "$rc" -ne 0 ]; then
    echo "FAULT in $name (exit $rc): reproducer in $findings/"
    tail -60 "$logs/$name.log"
    return 1
  fi
  echo "$name: ${runs:-?} runs in ${each} s, cov ${cov:-?}, ft ${ft:-?}"
}

failed=0
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || failed=1; done
  run_one "$name" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
echo "fuzzing done in $(( $(date +%s) - start )) s"
exit "$failed"
