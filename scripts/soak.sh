#!/usr/bin/env bash
# Runs the soak (tests/soak) for SECONDS (default 900) from BUILD_DIR (default build-test/,
# the sanitized build; build/ for an ordinary one). Extra arguments go to the soak, e.g.
# --seed S to replay a run it printed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-test}
SOAK_SECONDS=${1:-900}
shift || true
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0}
"$BUILD_DIR/tests/soak/soak" --seconds "$SOAK_SECONDS" "$@"
