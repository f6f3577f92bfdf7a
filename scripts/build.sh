#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/). Extra arguments go to cmake.
# BUILD_JOBS sets how many compiles run at once; by default one per core, but no more than
# the free memory holds at 2 GB each: in the sanitized build g++ collects its garbage less
# often, and its largest units peak near 1.8 GB.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ -z "${BUILD_JOBS:-}" ]; then
  BUILD_JOBS=$(nproc)
  avail_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  if [ -n "$avail_kb" ]; then
    fit=$(( avail_kb / (2 * 1024 * 1024) ))
    [ "$fit" -lt 1 ] && fit=1
    [ "$fit" -lt "$BUILD_JOBS" ] && BUILD_JOBS=$fit
  fi
fi
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$BUILD_JOBS"
