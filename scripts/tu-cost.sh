#!/usr/bin/env bash
# Compile-cost probe. As a compiler launcher it runs one compile under /usr/bin/time and
# appends "user_s sys_s max_rss_kb output" to $TU_COST_LOG:
#   TU_COST_LOG=$PWD/tu.log cmake -S . -B build-probe -G Ninja \
#     -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/tu-cost.sh -DCMAKE_C_COMPILER_LAUNCHER=$PWD/scripts/tu-cost.sh
#   TU_COST_LOG=$PWD/tu.log ninja -C build-probe
# Called as `tu-cost.sh --report LOG [N]` it prints the totals, the CPU time per target
# and the N (default 10) costliest objects by CPU time.
set -euo pipefail
if [ "${1:-}" = "--report" ]; then
  n=${3:-10}
  # A compile killed by an interrupted build leaves a line of its own instead of figures.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  grep -E '^[0-9.]+ [0-9.]+ [0-9]+ ' "$2" > "$log" || true
  awk '{ cpu += $1 + $2; if ($3 > peak) peak = $3 } END {
         printf "objects %d  cpu %.0f s  peak rss %.0f MB\n", NR, cpu, peak / 1024 }' "$log"
  awk '{ t = $4; sub(/\.dir\/.*/, "", t); sub(/.*CMakeFiles\//, "", t); cpu[t] += $1 + $2; n[t]++ }
       END { for (t in cpu) printf "%8.1f s %4d objects  %s\n", cpu[t], n[t], t }' "$log" | sort -rn
  awk '{ printf "%8.1f s %7.0f MB  %s\n", $1 + $2, $3 / 1024, $4 }' "$log" | sort -rn | head -n "$n"
  exit 0
fi
out=?
prev=
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  prev=$a
done
if [ -z "${TU_COST_LOG:-}" ]; then exec "$@"; fi
exec /usr/bin/time -a -o "$TU_COST_LOG" -f "%U %S %M $out" "$@"
