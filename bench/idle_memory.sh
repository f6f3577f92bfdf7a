#!/usr/bin/env bash
# Idle memory of the GTK client with its main window (the client and the web view's helper
# processes, PSS summed) against a bare WebKitGTK 4.1 window of the same size
# (BUILD_DIR/bench/bare_webview_window), measured in the same run under a private X display.
# Prints medians over RUNS launches of each, the difference per process, and what the
# client's own process holds beyond the bare window's by kind of mapping.
#
#   bash bench/idle_memory.sh [runs]
# Goal: the client's whole tree within 15 MB of the bare window's.
# MAPPINGS=N also lists the N files whose PSS in the main process differs most between the
# two (medians over the runs), so what remains can be read mapping by mapping.
. "$(dirname "$0")/launch_common.sh"

BARE=${BARE:-$BUILD_DIR/bench/bare_webview_window}
IDLE_SECONDS=${IDLE_SECONDS:-4}
MAPPINGS=${MAPPINGS:-0}
for b in "$CLIENT" "$BARE"; do [ -x "$b" ] || { echo "error: $b is not built" >&2; exit 1; }; done

# The PSS of one process by kind of mapping, in kB:
# "total heap anon stacks libs other" (libs: file mappings of shared objects).
pss_kinds() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; kind = "other"
      if (name == "[heap]") kind = "heap"
      else if (name ~ /^\[stack/) kind = "stacks"
      else if (name == "" || name ~ /^\[anon/) kind = "anon"
      else if (name ~ /\.so(\.|$)/) kind = "libs"
      next }
    $1 == "Pss:" { k[kind] += $2; t += $2 }
    END { printf "%d %d %d %d %d %d\n", t, k["heap"], k["anon"], k["stacks"], k["libs"], k["other"] }
  ' /proc/"$1"/smaps 2>/dev/null || echo "0 0 0 0 0 0"
}

# The PSS of one process by file (anonymous mappings under their kind), in kB: "kB name".
pss_files() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; if (name == "") name = "[anon]"; next }
    $1 == "Pss:" { k[name] += $2 }
    END { for (n in k) printf "%d %s\n", k[n], n }
  ' "$1" 2>/dev/null
}

# measure BINARY -> one line per process of the tree after the idle wait:
# "<comm> total heap anon stacks libs other"
measure() {
  local bin=$1 loaded="$WORK/loaded.$RANDOM" pid p
  rm -f "$loaded"
  MARNOX_BENCH_PAGE_LOADED_FILE="$loaded" "$bin" >"$WORK/out.log" 2>&1 &
  pid=$!
  if ! page_loaded "$pid" "$loaded"; then
    echo "error: $bin loaded no page within ${TIMEOUT_SECONDS}s ($(tail -3 "$WORK/out.log" | tr '\n' ' '))" >&2
    return 1
  fi
  sleep "$IDLE_SECONDS"
  for p in $(descendants "$pid"); do
    local comm
    comm=$(cat /proc/"$p"/comm 2>/dev/null || echo gone)
    [ "$p" = "$pid" ] && comm=main && cp /proc/"$p"/smaps "$WORK/smaps.$(basename "$bin").$RANDOM" 2>/dev/null
    echo "$comm $(pss_kinds "$p")"
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# one_run BINARY RUN -> per process kind of one launch: "<run> <comm> total heap anon stacks
# libs other" (processes of one kind summed), then "<run> tree <total> 0 0 0 0 0".
one_run() {
  measure "$1" | awk -v r="$2" '{ for (i = 2; i <= 7; i++) s[$1, i] += $i; seen[$1] = 1; t += $2 }
    END { for (c in seen) { printf "%s %s", r, c; for (i = 2; i <= 7; i++) printf " %d", s[c, i]; print "" }
          printf "%s tree %d 0 0 0 0 0\n", r, t }'
}

# medians <runs-file> -> medians per process kind: "<comm> total heap anon stacks libs other".
medians() {
  awk '{ key = $2; n[key]++; for (i = 3; i <= 8; i++) v[key, i, n[key]] = $i; keys[key] = 1 }
    END { for (k in keys) { printf "%s", k
            for (i = 3; i <= 8; i++) { m = n[k]; delete a
              for (j = 1; j <= m; j++) {  # insertion sort: mawk has no asort
                x = v[k, i, j]
                for (l = j - 1; l >= 1 && a[l] > x; l--) a[l + 1] = a[l]
                a[l + 1] = x }
              printf " %d", a[int((m + 1) / 2)] }
            print "" } }' "$1" | sort
}

# The two alternate launch by launch: PSS shares pages with every other process of the
# machine that maps the same libraries, so a busy machine moves both alike.
measure "$BARE" >/dev/null  # warm-up: font and shader caches of the fresh home
measure "$CLIENT" >/dev/null
rm -f "$WORK"/smaps.*
: >"$WORK/bare.runs"
: >"$WORK/client.runs"
for ((r = 0; r < RUNS; r++)); do
  one_run "$BARE" "$r" >>"$WORK/bare.runs"
  one_run "$CLIENT" "$r" >>"$WORK/client.runs"
done
medians "$WORK/bare.runs" >"$WORK/bare"
medians "$WORK/client.runs" >"$WORK/client"
join -a1 -a2 -e0 -o 0,1.2,1.3,1.4,1.5,1.6,1.7,2.2,2.3,2.4,2.5,2.6,2.7 "$WORK/client" "$WORK/bare" | awk '
  function mb(k) { return k / 1024 }
  { printf "%-22s client %7.1f MB  bare %7.1f MB  difference %+6.1f MB\n", $1, mb($2), mb($8), mb($2 - $8)
    if ($1 == "main")
      printf "  main process by mapping (client - bare): heap %+.1f, other anonymous %+.1f, stacks %+.1f, shared objects %+.1f, other files %+.1f MB\n",
             mb($3 - $9), mb($4 - $10), mb($5 - $11), mb($6 - $12), mb($7 - $13)
    if ($1 == "tree") d = $2 - $8 }
  END { printf "idle PSS of the whole tree: client - bare window = %+.1f MB (goal: within 15 MB): %s\n",
               mb(d), (d <= 15 * 1024 ? "met" : "missed") }'
if [ "$MAPPINGS" -gt 0 ]; then
  # file_medians BINARY -> "kB name" per file of the main process, the median over the runs
  # (a run that does not map the file counts as 0).
  file_medians() {
    local f n=0 runs
    runs=$(ls "$WORK"/smaps."$(basename "$1")".* | wc -l)
    for f in "$WORK"/smaps."$(basename "$1")".*; do
      n=$((n + 1))
      pss_files "$f" | sed "s/^/$n /"
    done | awk -v runs="$runs" '{ v[$3, $1] = $2; names[$3] = 1 }
      END { for (k in names) { delete a
              for (j = 1; j <= runs; j++) {
                x = ((k, j) in v) ? v[k, j] : 0
                for (l = j - 1; l >= 1 && a[l] > x; l--) a[l + 1] = a[l]
                a[l + 1] = x }
              printf "%d %s\n", a[int((runs + 1) / 2)], k } }'
  }
  file_medians "$CLIENT" | sort -k2 >"$WORK/files.client"
  file_medians "$BARE" | sort -k2 >"$WORK/files.bare"
  echo "main process, largest differences by file (client - bare, kB; medians):"
  join -1 2 -2 2 -a1 -a2 -e0 -o 0,1.1,2.1 "$WORK/files.client" "$WORK/files.bare" |
    awk '{ d = $2 - $3; if (d != 0) printf "%d %+8d %8d %8d  %s\n", d, d, $2, $3, $1 }' |
    sort -k1,1nr | cut -d' ' -f2- | awk -v n="$MAPPINGS" '{ a[NR] = $0 } END {
      for (i = 1; i <= NR && i <= n; i++) print a[i]
      for (i = (NR - n + 1 > n ? NR - n + 1 : n + 1); i <= NR; i++) print a[i] }'
fi
