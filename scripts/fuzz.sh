#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60) from
# its committed seed corpus (fuzz/corpus/<target>), on a scratch copy so seeds stay small.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
CC=clang CXX=clang++ BUILD_DIR=build-fuzz bash scripts/build.sh -DMARNOX_FUZZ=ON -DMARNOX_TESTS=OFF \
  -DMARNOX_BENCH=OFF -DMARNOX_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
for exe in build-fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  seeds=fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "fuzzing $name for ${SECONDS_EACH}s"
  "$exe" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=2048 "$work"
  rm -rf "$work"
done
