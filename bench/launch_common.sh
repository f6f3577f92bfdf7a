# The launch benchmarks' common part (bench/startup.sh, bench/idle_memory.sh), sourced first
# thing: strict mode, the repository as the working folder, a private X display (the
# script starts again under scripts/with-desktop.sh), the knobs both take, and WORK (a
# fresh folder, removed at exit).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${MARNOX_IN_DESKTOP:-}" ]; then exec scripts/with-desktop.sh bash "$0" "$@"; fi

RUNS=${1:-3}
BUILD_DIR=${BUILD_DIR:-build}
CLIENT=${CLIENT:-$BUILD_DIR/app/marnox}
TIMEOUT_SECONDS=${TIMEOUT_SECONDS:-30}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Private per-run homes: no saved profiles, config or caches of the user are touched.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
       XDG_CACHE_HOME="$WORK/home/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# What the client sets for itself at start-up; the baseline gets the same.
export WEBKIT_DISABLE_DMABUF_RENDERER=${WEBKIT_DISABLE_DMABUF_RENDERER-1}

descendants() {  # pid -> pid and every descendant pid
  local all=("$1") frontier=("$1") next p c
  while [ ${#frontier[@]} -gt 0 ]; do
    next=()
    for p in "${frontier[@]}"; do
      for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do next+=("$c"); all+=("$c"); done
    done
    frontier=("${next[@]}")
  done
  echo "${all[@]}"
}

# page_loaded PID FILE: succeeds once FILE is not empty (the launched program writes it when
# its page has loaded); when PID ends first or TIMEOUT_SECONDS pass, ends PID and fails.
page_loaded() {
  local pid=$1 loaded=$2 i
  for ((i = 0; i < TIMEOUT_SECONDS * 20; i++)); do
    [ -s "$loaded" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$loaded" ] && return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}
