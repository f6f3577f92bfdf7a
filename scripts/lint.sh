#!/usr/bin/env bash
# Checks what a change adds, not the whole tree: the layout of its changed lines
# (clang-format with .clang-format, through git clang-format) and the checks of .clang-tidy
# on its changed C++ sources. Exits 1 on any finding, 2 when it cannot run.
#
#   scripts/lint.sh [BASE]
#
# BASE is the commit the change starts from: by default the merge base with main (or
# origin/main); on main itself, the first parent of HEAD, so that CI checks the last merge.
# Uncommitted changes to tracked files count as part of the change.
# BUILD_DIR names a build folder whose compile_commands.json gives each unit's flags
# (default build-lint). One that has none is configured here without unity batches or
# precompiled headers, so that every test file is a unit of its own that includes what it
# uses; configuring writes the generated headers and compiles nothing. JOBS (default 2)
# units are checked at a time. With TIDY_BUDGET=SECONDS, no unit starts its check later
# than that after the first, and a check still running twice that after the first is
# stopped: the units left or stopped are named as not checked (CI keeps the stage within its
# share of the run this way: one test unit of many templates takes clang-tidy a quarter of
# an hour; a change that large is checked in full by running this script without it).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "lint: $*" >&2; exit 2; }
command -v clang-format >/dev/null || fail "clang-format is not installed (scripts/install-deps.sh)"
command -v clang-tidy >/dev/null || fail "clang-tidy is not installed (scripts/install-deps.sh)"
git rev-parse --git-dir >/dev/null 2>&1 || fail "not a git checkout"

base=${1:-}
if [ -z "$base" ]; then
  for ref in main origin/main; do
    if git rev-parse -q --verify "$ref^{commit}" >/dev/null; then
      base=$(git merge-base HEAD "$ref")
      break
    fi
  done
  [ -n "$base" ] || fail "no main branch to compare with: name the base commit"
  if [ "$base" = "$(git rev-parse HEAD)" ]; then
    base=$(git rev-parse -q --verify HEAD^ 2>/dev/null) || { echo "lint: nothing to check"; exit 0; }
  fi
fi
git rev-parse -q --verify "$base^{commit}" >/dev/null || fail "unknown base $base"

# Changed C++ files still present, committed or not.
mapfile -t changed < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.hpp' '*.h' '*.cc' | sort -u)
if [ "${#changed[@]}" -eq 0 ]; then
  echo "lint: no C++ changes since $(git rev-parse --short "$base")"
  exit 0
fi
echo "lint: ${#changed[@]} changed C++ files since $(git rev-parse --short "$base")"
status=0
unchecked=

# ---- layout of the changed lines
format_rc=0
format_out=$(git clang-format --diff --extensions cpp,hpp,h,cc "$base" -- "${changed[@]}" 2>&1) || format_rc=$?
case $format_rc in
  0) ;;
  1)
    echo "lint: changed lines that clang-format lays out differently:"
    echo "$format_out"
    echo "lint: to apply: git clang-format $base"
    status=1
    ;;
  *) echo "$format_out" >&2; fail "git clang-format failed" ;;
esac

# ---- tidy checks on the changed sources
build_dir=${BUILD_DIR:-build-lint}
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "lint: configuring $build_dir for its compile commands"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMARNOX_DEBUG_INFO=OFF -DMARNOX_UNITY_BUILD=OFF \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null || fail "configuring $build_dir failed"
fi

# Only units the build compiles have flags (a unity batch hides its files); a header is
# checked through the units changed with it, since .clang-tidy reports main files only.
# A source the folder does not know yet (added since it was configured) configures it again.
find_units() {
  python3 - "$build_dir/compile_commands.json" "${changed[@]}" <<'EOF'
import json, os, sys
db = {os.path.realpath(e["file"]) for e in json.load(open(sys.argv[1]))}
for f in sys.argv[2:]:
    if os.path.realpath(f) in db:
        print(f)
    elif f.endswith((".cpp", ".cc")) and not f.startswith("fuzz/"):
        print("?" + f)
EOF
}
mapfile -t units < <(find_units)
if printf '%s\n' "${units[@]}" | grep -q '^?'; then
  cmake -S . -B "$build_dir" >/dev/null || fail "configuring $build_dir failed"
  mapfile -t units < <(find_units)
fi
for u in "${units[@]}"; do
  case $u in "?"*) echo "lint: ${u#?} is built by no unit of $build_dir: not checked by clang-tidy" ;; esac
done
mapfile -t units < <(printf '%s\n' "${units[@]}" | grep -v -e '^?' -e '^$' || true)
if [ "${#units[@]}" -gt 0 ]; then
  echo "lint: clang-tidy on ${#units[@]} units"
  tidy_log=$(mktemp)
  trap 'rm -f "$tidy_log"' EXIT
  # clang-tidy reads the flags of a GCC build: it is told not to warn of the few it lacks.
  # No later than this, a unit's check does not start; no later than the second, a check
  # still running is stopped.
  deadline=$(( $(date +%s) + ${TIDY_BUDGET:-1000000000} ))
  stop_at=$(( deadline + ${TIDY_BUDGET:-0} ))
  printf '%s\n' "${units[@]}" |
    xargs -P "${JOBS:-2}" -I{} sh -c '
      if [ "$(date +%s)" -ge "$2" ]; then echo "lint: $3 not checked by clang-tidy: TIDY_BUDGET ran out" >&2; exit 0; fi
      rc=0
      timeout -k 10 $(( $4 - $(date +%s) )) clang-tidy -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option \
        --extra-arg=-Wno-unused-command-line-argument "$3" || rc=$?
      if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        echo "lint: $3 not checked by clang-tidy: TIDY_BUDGET ran out during its check" >&2
        exit 0
      fi
      exit "$rc"' sh "$build_dir" "$deadline" {} "$stop_at" \
      >"$tidy_log" 2>&1 || true
  unchecked=$(grep -c "not checked by clang-tidy" "$tidy_log" || true)
  [ "$unchecked" != 0 ] || unchecked=
  grep "not checked by clang-tidy" "$tidy_log" || true
  if grep -qE "(warning|error): " "$tidy_log"; then
    grep -vE "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$" "$tidy_log"
    status=1
  fi
fi

if [ "$status" -eq 0 ]; then echo "lint: clean${unchecked:+ (but $unchecked units not checked by clang-tidy)}"; fi
exit "$status"
