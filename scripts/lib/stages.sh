# Sourced by the gates (scripts/test, scripts/windows gate). stage NAME COMMAND... runs one stage
# and records its wall time and the processor time of what it ran (user + system of the
# shell's finished children); print_stage_table prints the table to stdout, and to
# KESTRUNE_STAGE_TIMES (a file) when that is set, for scripts/ci-times. A stage that fails ends
# the gate under errexit as before; where the caller tests it (stage ... || status=1) its time
# is still recorded and its status returned.
stage_table=()
stage_times_file=$(mktemp)
# Sets cpu_seconds to the processor time of this shell's finished children so far. The builtin
# writes to a file: in a command substitution it would report the subshell's children instead.
child_cpu() {
  local user sys
  times >"$stage_times_file"
  read -r user sys < <(tail -n 1 "$stage_times_file")
  cpu_seconds=$(awk -v u="$user" -v s="$sys" 'function sec(t,  m) {
      m = substr(t, 1, index(t, "m") - 1); sub(/^[0-9]*m/, "", t); sub(/s$/, "", t)
      return m * 60 + t }
    BEGIN { printf "%.1f", sec(u) + sec(s) }')
}
stage() {
  local name=$1 start cpu0 rc
  shift
  echo "== $name"
  start=$EPOCHREALTIME
  child_cpu
  cpu0=$cpu_seconds
  "$@"
  rc=$?
  child_cpu
  stage_table+=("$(awk -v n="$name" -v a="$start" -v b="$EPOCHREALTIME" -v c0="$cpu0" \
    -v c1="$cpu_seconds" 'BEGIN { printf "%-44s %8.1f %8.1f", n, b - a, c1 - c0 }')")
  return $rc
}
print_stage_table() {
  [ ${#stage_table[@]} -gt 0 ] || return 0
  {
    printf '%-44s %8s %8s\n' "stage ($(nproc) processors)" "wall s" "cpu s"
    printf '%s\n' "${stage_table[@]}"
  } | tee ${KESTRUNE_STAGE_TIMES:+"$KESTRUNE_STAGE_TIMES"}
  rm -f "$stage_times_file"
}
