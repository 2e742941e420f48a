#!/bin/bash
# The patch pass of selmask in a terminal (a tmux pane) against the same
# pass headless, and a terminal pass stopped half way for a while (SIGSTOP,
# then SIGCONT: as a disk that spins up or a network file system's hiccup
# holds a pass up) against the same pass unstopped: the time from the work
# file's creation to its rename into place, watched from outside (below),
# on a tmpfs of its own. Prints figures; it checks nothing but that the
# runs worked. Needs root (tmpfs) and tmux.
#
#   bench/selmask_pass_terminal_bench.sh [SELMASK_EXE]
#
# BENCH_MIB sets the file's size (256), BENCH_RUNS the runs of each (3; the
# median is printed), BENCH_STALL_S the stop's length in seconds (1.5).
set -u

here=$(cd "$(dirname "$0")" && pwd)
selmask=${1:-$here/../build/selmask/selmask}
selmask=$(cd "$(dirname "$selmask")" && pwd)/$(basename "$selmask")
mib=${BENCH_MIB:-256}
runs=${BENCH_RUNS:-3}
stall_s=${BENCH_STALL_S:-1.5}
[ -x "$selmask" ] || { echo "no selmask program at $selmask" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

. "$here/bench_tmpfs.sh"
bench_tmpfs selmask-pass-bench $((mib * 2 + 64))

. "$here/bench_pass.sh"
bench_pass_drive "$mib"

# One pass of each kind per round, so both see the same stretch of a
# shared machine's load.
headless_run() {
  unpatch
  watch_pass 120 >"$work/watch" &
  local watcher=$!
  sleep 0.05
  (cd "$drive" && env -i DOS_SCREEN=headless 'DOS_KEYS=x{Ctrl-X}DOC{Enter}{Until:successfully}x' \
     "DOS_DRIVE_C=$drive" 'DOS_PATH=C:\' "$selmask" >/dev/null 2>"$work/err") ||
    { kill "$watcher"; echo "headless run failed: $(cat "$work/err")" >&2; exit 1; }
  wait "$watcher"
  cat "$work/watch"
}
# Stops the program in the pane for stall_s seconds once its work file
# holds half the editor. Started in the background before the run.
stall_half_way() {
  local deadline=$((SECONDS + 120)) pane_pid program
  while [ ! -e "$drive/QBASIC.MOD" ]; do ((SECONDS < deadline)) || return; done
  while (($(stat -c %s "$drive/QBASIC.MOD" 2>/dev/null || echo 0) < mib * 524288)); do
    ((SECONDS < deadline)) || return
  done
  pane_pid=$(tm display-message -p -t pane '#{pane_pid}')
  program=$(cat "/proc/$pane_pid/task/$pane_pid/children")
  kill -STOP "$program" && sleep "$stall_s" && kill -CONT "$program"
}
terminal_run() { # [stall]
  unpatch
  watch_pass 300 >"$work/watch" &
  local watcher=$! staller=
  if [ "${1:-}" = stall ]; then
    stall_half_way &
    staller=$!
  fi
  tm new-session -d -x 80 -y 25 -s pane \
    "cd '$drive' && env -i TERM=\"\$TERM\" LC_ALL=C.UTF-8 DOS_DRIVE_C='$drive' DOS_PATH='C:\\' '$selmask'; sleep 600" ||
    { echo "tmux: no session" >&2; exit 1; }
  patch_in_pane 20 300 0.2 || exit 1
  wait "$watcher"
  [ -z "$staller" ] || wait "$staller"
  cat "$work/watch"
}
headless=() terminal=() stalled=()
for ((r = 0; r < runs; ++r)); do
  headless+=("$(headless_run)") || exit 1
  terminal+=("$(terminal_run)") || exit 1
  stalled+=("$(terminal_run stall)") || exit 1
done

h=$(printf '%s\n' "${headless[@]}" | median)
t=$(printf '%s\n' "${terminal[@]}" | median)
st=$(printf '%s\n' "${stalled[@]}" | median)
beyond=$(awk -v a="$st" -v s="$stall_s" 'BEGIN { printf "%d", a - s * 1e6 }')
echo "pass on $mib MiB (work file created to renamed), median of $runs runs:"
echo "  headless        $(seconds "$h") s   (runs: ${headless[*]} us)"
echo "  terminal (tmux) $(seconds "$t") s   (runs: ${terminal[*]} us)"
echo "  terminal / headless: $(awk -v a="$t" -v b="$h" 'BEGIN { printf "%.2f", a / b }')   (target at most 1.15)"
echo "  terminal, stopped $stall_s s half way: $(seconds "$st") s, $(seconds "$beyond") s beyond the stop   (runs: ${stalled[*]} us)"
echo "  stopped pass beyond the stop / unstopped: $(awk -v a="$beyond" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
