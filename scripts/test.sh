#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh "$@"
BUILD_DIR=${BUILD_DIR:-build}
# GUI tests need a display and a session bus of their own.
exec scripts/with-desktop.sh ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
