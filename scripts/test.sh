#!/usr/bin/env bash
# Installs what is needed, builds everything under AddressSanitizer (UndefinedBehaviorSanitizer
# on the libraries that read outside input) and runs the whole suite, windows included.
# Extra arguments go to cmake; the build goes to BUILD_DIR (default build-test/).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
BUILD_DIR=${BUILD_DIR:-build-test}
stage "install" bash scripts/install-deps.sh
# Each test executable runs as shards: a sanitized executable takes longer to start than
# most of its cases take to run.
stage "build" env BUILD_DIR="$BUILD_DIR" bash scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DMARNOX_SANITIZE=ON \
  -DMARNOX_TEST_SHARDS=16 "$@"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
# GUI tests need a display and a session bus of their own.
stage "tests" scripts/with-desktop.sh ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
