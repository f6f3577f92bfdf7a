#!/usr/bin/env bash
# Installs what is needed, builds, and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DMARNOX_TESTS=OFF -DMARNOX_BENCH=OFF
exec build/app/marnox "$@"
