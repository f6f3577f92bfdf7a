# Sourced. `stage NAME COMMAND...` runs COMMAND and prints its wall time and the CPU time
# (user + system) of the processes it ran.
_stage_cpu_file=$(mktemp)
trap 'rm -f "$_stage_cpu_file"' EXIT
# Sets CPU to the CPU seconds of this shell's finished children so far. `times` must run
# in this shell, not in a command substitution's subshell.
read_cpu() {
  times > "$_stage_cpu_file"
  CPU=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
                       printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$_stage_cpu_file")
}
stage() {
  local name=$1 t0 c0
  shift
  echo "== $name"
  t0=$(date +%s)
  read_cpu
  c0=$CPU
  "$@"
  read_cpu
  echo "== $name: $(( $(date +%s) - t0 )) s wall, $(( CPU - c0 )) s CPU"
}
