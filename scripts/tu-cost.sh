#!/usr/bin/env bash
# Compile cost: what each compiled unit takes, and CI's gate on it.
#
# As the compiler launcher of a build configured with -DMARNOX_TU_COST=ON it runs each
# compile under /usr/bin/time and appends "user_s sys_s max_rss_kb object" to the build
# folder's tu-cost.log (or to $TU_COST_LOG, when it is the launcher of a build of your own).
#
#   tu-cost.sh --check BUILD_DIR          the gate: the whole build's compile CPU time, and
#                                         each target's and the peak memory of its largest
#                                         unit, against their ceilings (scripts/tu-cost.ceilings)
#   tu-cost.sh --set BUILD_DIR [TARGET]   sets the ceilings of TARGET (each target when none
#                                         is named) above its figures in BUILD_DIR
#   tu-cost.sh --report LOG [N]           the totals, the CPU time per target and the N
#                                         (default 10) costliest objects by CPU time
#
# CPU seconds differ from machine to machine and with the machine's load, so the gate
# counts them in compiles of a fixed unit of system headers (scripts/tu-cost-reference.cpp)
# that the same build makes six times with its own flags, spread over its course: a
# target's cost is its compile CPU time over the median of those compiles'. That holds the
# whole build to within a percent or two between builds of one tree, but not each target:
# a unit's CPU time depends on what compiles beside it, and a target of a few units moved by
# up to 30% between builds on a shared machine. So the whole build's ceiling is the tight
# one, and a target's, looser, names where a large growth went. Peak memory
# depends on the compiler and its flags, not on the machine, and is counted in MB. A unit
# compiled twice into one log counts once, as compiled last, so a log kept across
# rebuilds of a folder built from empty stays the folder's.
set -euo pipefail
# The launcher, first: it runs once for every compile.
case "${1:-}" in
  --check | --set | --report) ;;
  *)
    if [ "${1:-}" = "--log" ]; then
      TU_COST_LOG=$2
      shift 2
    fi
    out=?
    prev=
    for a in "$@"; do
      [ "$prev" = "-o" ] && out=$a
      prev=$a
    done
    if [ -z "${TU_COST_LOG:-}" ]; then exec "$@"; fi
    exec /usr/bin/time -a -o "$TU_COST_LOG" -f "%U %S %M $out" "$@"
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
ceilings=${TU_COST_CEILINGS:-$here/tu-cost.ceilings}

# The log's lines with figures (a compile killed by an interrupted build leaves a line of its
# own instead), each object's last, as "cpu_s peak_kb target object".
units() {
  awk '/^[0-9.]+ [0-9.]+ [0-9]+ / { fig[$4] = ($1 + $2) " " $3 }
       END { for (o in fig) { t = o; sub(/\.dir\/.*/, "", t); sub(/.*CMakeFiles\//, "", t)
                              print fig[o], t, o } }' "$1" | sort -k3,3 -k4,4
}

# The median of sorted numbers, one a line.
median() {
  awk '{ v[NR] = $1 } END { h = int((NR + 1) / 2); printf "%.3f\n", NR % 2 ? v[h] : (v[h] + v[h + 1]) / 2 }'
}

# The reference unit's copies the build compiled (CMakeLists.txt, MARNOX_TU_COST); sets
# REF_CPU to the median of their CPU seconds and REF_N to their number.
measure_reference() {
  local refs
  refs=$(units "$1" | awk '$3 ~ /^marnox_tu_reference_/')
  REF_N=$(echo "$refs" | grep -c . || true)
  if [ "$REF_N" -eq 0 ]; then
    echo "tu-cost: $1 holds no compile of the reference unit: build with -DMARNOX_TU_COST=ON" >&2
    exit 2
  fi
  REF_CPU=$(echo "$refs" | awk '{ print $1 }' | sort -n | median)
}

# "target cpu_ratio peak_mb largest_unit" for each target of the log.
targets() {
  units "$1" | awk -v ref="$REF_CPU" '$3 !~ /^marnox_tu_reference_/ { cpu[$3] += $1 / ref
      if ($2 > peak[$3]) { peak[$3] = $2; big[$3] = $4 } }
    END { for (t in cpu) printf "%s %.2f %d %s\n", t, cpu[t], (peak[t] + 1023) / 1024, big[t] }' | sort
}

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

if [ "${1:-}" = "--check" ] || [ "${1:-}" = "--set" ]; then
  mode=$1
  bdir=${2:?$1 needs the build folder}
  shift 2
  log=$bdir/tu-cost.log
  if [ ! -s "$log" ]; then
    echo "tu-cost: no $log: configure $bdir with -DMARNOX_TU_COST=ON and build it from empty" >&2
    exit 2
  fi
  measure_reference "$log"
  figures=$(targets "$log")
  echo "reference unit: $REF_CPU s CPU (median of $REF_N compiles in the build);" \
       "load now $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
  echo "$figures" | awk '{ c += $2 } END { printf "all targets: %.2f x the reference\n", c }'

  if [ "$mode" = "--set" ]; then
    # Each named target's ceilings above its figures, with its units' figures, which a
    # later failure compares with to name the unit that grew: its peak memory 10% above,
    # its CPU 25% above and at least half a reference compile, for the noise of one target
    # (above). The whole build's CPU ceiling stands 10% above its figure, and is only raised
    # when targets are named. Without names every target's are set, and the targets that
    # cost less than one reference compile share one line, `target *`, with room above the
    # largest of them.
    new=$(mktemp)
    trap 'rm -f "$new"' EXIT
    units "$log" | awk -v ref="$REF_CPU" '$3 !~ /^marnox_tu_reference_/ { printf "unit %s %.2f %d\n", $4, $1 / ref, ($2 + 1023) / 1024 }' > "$new.units"
    echo "$figures" > "$new.figures"
    [ -f "$ceilings" ] || printf '%s\n' \
      "# scripts/tu-cost.sh --check: \"total CPU\" holds the whole build's compile CPU time to CPU" \
      "# compiles of the reference unit; \"target NAME CPU MB\" holds the target's compile CPU time to" \
      "# CPU compiles of the reference unit and its largest unit's peak memory to MB; \"target *\"" \
      "# holds each target without a line of its own. \"unit OBJECT CPU MB\" are a unit's figures when" \
      "# its target's ceilings were set. Written by tu-cost.sh --set (README, \"Build cost\")." > "$ceilings"
    grep '^#' "$ceilings" > "$new" || true
    total=$(echo "$figures" | awk '{ c += $2 } END { printf "%.2f", c * 1.1 }')
    awk -v named=" $* " -v total="$total" '
      function wanted(t) { return named == "  " || index(named, " " t " ") > 0 }
      function target_of(o) { sub(/\.dir\/.*/, "", o); sub(/.*CMakeFiles\//, "", o); return o }
      FILENAME == ARGV[1] { cpu[$1] = $2; mb[$1] = $3; next }
      FILENAME == ARGV[2] { t = target_of($2); fresh[t] = fresh[t] $0 "\n"; next }
      /^#/ { next }
      $1 == "total" { was_total = $2; next }
      $1 == "target" { line[$2] = $0; next }
      $1 == "unit" { t = target_of($2); old[t] = old[t] $0 "\n"; next }
      END {
        all = named == "  "
        if (all) { delete line; delete old }
        for (t in cpu)
          if ((all && cpu[t] >= 1) || (!all && wanted(t))) {
            line[t] = sprintf("target %s %.2f %d", t, cpu[t] * 1.25 < cpu[t] + 0.5 ? cpu[t] + 0.5 : cpu[t] * 1.25,
                              mb[t] * 1.1 + 0.5)
            old[t] = fresh[t]
          }
        if (all || wanted("*")) {
          sc = 0; sm = 0
          for (t in cpu) if (!(t in line)) { if (cpu[t] > sc) sc = cpu[t]; if (mb[t] > sm) sm = mb[t] }
          line["*"] = sprintf("target * %.2f %d", sc * 1.25 < 1 ? 1 : sc * 1.25, sm * 1.1 + 0.5)
        }
        if (!all && was_total > total) total = was_total
        printf "  0\ttotal %.2f\n", total
        # Each target line followed by the unit lines of that target, in name order.
        for (t in line) {
          printf "%s 1\t%s\n", t, line[t]
          k = split(old[t], ul, "\n")
          for (i = 1; i < k; i++) { split(ul[i], x, " "); printf "%s 2 %s\t%s\n", t, x[2], ul[i] }
        }
      }' "$new.figures" "$new.units" "$ceilings" | LC_ALL=C sort -t "$(printf '\t')" -k1,1 | cut -f2- >> "$new"
    rm -f "$new.units" "$new.figures"
    mv "$new" "$ceilings"
    echo "ceilings written to $ceilings"
    exit 0
  fi

  # The gate.
  [ -f "$ceilings" ] || { echo "tu-cost: no $ceilings" >&2; exit 2; }
  unit_figures=$(units "$log" | awk -v ref="$REF_CPU" '$3 !~ /^marnox_tu_reference_/ { printf "%s %.2f %d\n", $4, $1 / ref, ($2 + 1023) / 1024 }')
  awk -v figs="$figures" -v unitfigs="$unit_figures" '
    BEGIN {
      n = split(unitfigs, u, "\n")
      for (i = 1; i <= n; i++) { split(u[i], x, " "); now[x[1]] = x[2] }
    }
    $1 == "total" { ceiling_total = $2; has_total = 1; next }
    $1 == "target" { cc[$2] = $3; cm[$2] = $4; next }
    $1 == "unit" { was[$2] = $3; next }
    END {
      for (o in was) { ot = o; sub(/\.dir\/.*/, "", ot); sub(/.*CMakeFiles\//, "", ot); was_target[ot] += was[o] }
      printf "%-28s %9s %9s %8s %8s\n", "target", "cpu/ref", "ceiling", "peak MB", "ceiling"
      n = split(figs, f, "\n"); failed = 0
      for (i = 1; i <= n; i++) {
        split(f[i], x, " "); t = x[1]; cpu = x[2]; mb = x[3]; big = x[4]
        total += cpu; now_target[t] = cpu
        c = (t in cc) ? t : "*"
        verdict = "ok"
        if (cpu > cc[c] || mb > cm[c]) { verdict = "OVER"; failed = 1 }
        printf "%-28s %9.2f %9.2f %8d %8d  %s%s\n", t, cpu, cc[c], mb, cm[c], verdict, c == "*" ? " (shared ceiling)" : ""
        if (mb > cm[c])
          msg = msg sprintf("%s: its unit %s peaks at %d MB, above the ceiling of %d MB\n", t, big, mb, cm[c])
        if (cpu > cc[c]) {
          msg = msg sprintf("%s: its units take %.2f x the reference compile, above the ceiling of %.2f", t, cpu, cc[c])
          if (c == "*") msg = msg " that targets without a line of their own share"
          msg = msg "; the units that grew most since the ceiling was set:\n"
          # Each unit of the target against its figure then (a unit that is new counts whole).
          delete grow
          for (o in now) {
            ot = o; sub(/\.dir\/.*/, "", ot); sub(/.*CMakeFiles\//, "", ot)
            if (ot == t) grow[o] = now[o] - ((o in was) ? was[o] : 0)
          }
          for (j = 0; j < 3; j++) {
            top = ""
            for (o in grow) if (top == "" || grow[o] > grow[top]) top = o
            if (top == "" || grow[top] < 0.01) { if (j == 0) msg = msg "  none: the figures they were set from were as high\n"; break }
            msg = msg sprintf("  %s %s -> %.2f\n", top, (top in was) ? sprintf("%.2f", was[top]) : "new", now[top])
            delete grow[top]
          }
        }
      }
      if (has_total)
        printf "%-28s %9.2f %9.2f  %s\n", "all targets", total, ceiling_total, (total > ceiling_total) ? "OVER" : "ok"
      if (has_total && total > ceiling_total) {
        failed = 1
        msg = msg sprintf("the whole build takes %.2f x the reference compile, above the ceiling of %.2f;", total, ceiling_total)
        msg = msg " the targets that grew most since their ceilings were set:\n"
        delete grow
        # A target held to the shared line has no figures kept, and grows over that line first.
        for (t in now_target) if (t in was_target) grow[t] = now_target[t] - was_target[t]
        for (j = 0; j < 3; j++) {
          top = ""
          for (t in grow) if (top == "" || grow[t] > grow[top]) top = t
          if (top == "" || grow[top] < 0.01) { if (j == 0) msg = msg "  none: the figures they were set from were as high\n"; break }
          msg = msg sprintf("  %s %.2f -> %.2f\n", top, was_target[top], now_target[top])
          delete grow[top]
        }
      }
      if (failed) {
        printf "\ncompile cost over its ceiling:\n%s", msg
        print "If the cost is meant, raise the ceiling as the README says (\"Build cost\")."
        exit 1
      }
    }' "$ceilings"
  exit 0
fi
