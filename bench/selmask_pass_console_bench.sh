#!/bin/bash
# The patch pass of the Windows build under wine, in a console (wine's, in
# a tmux pane) against the same pass headless: the time from the work
# file's creation to its rename into place, watched from outside, on a
# tmpfs of its own. Prints figures; it checks nothing but that the runs
# worked. Needs root (tmpfs), wine and tmux; uses WINEPREFIX when set,
# otherwise a prefix made for this run.
#
#   bench/selmask_pass_console_bench.sh [SELMASK.EXE]
#
# BENCH_MIB sets the file's size (300), BENCH_RUNS the runs of each (3; the
# median is printed).
set -u

here=$(cd "$(dirname "$0")" && pwd)
selmask=${1:-$here/../build-windows/selmask/selmask.exe}
selmask=$(cd "$(dirname "$selmask")" && pwd)/$(basename "$selmask")
mib=${BENCH_MIB:-300}
runs=${BENCH_RUNS:-3}
[ -f "$selmask" ] || { echo "no selmask program at $selmask" >&2; exit 1; }
command -v tmux >/dev/null && command -v wine >/dev/null || { echo "tmux and wine are needed" >&2; exit 1; }

. "$here/bench_tmpfs.sh"
bench_tmpfs selmask-console-bench $((mib * 2 + 64))
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$work/prefix
  wineboot -i >/dev/null 2>&1
fi
export WINEDEBUG=-all

. "$here/bench_pass.sh"
bench_pass_drive "$mib"
dos_drive=$(printf 'Z:%s' "$drive" | tr / '\\')

headless_run() {
  unpatch
  watch_pass 600 >"$work/watch" &
  local watcher=$!
  sleep 0.05
  (cd "$drive" && env DOS_SCREEN=headless 'DOS_KEYS=x{Ctrl-X}DOC{Enter}{Until:successfully}x' \
     "DOS_DRIVE_C=$dos_drive" 'DOS_PATH=C:\' wine "$selmask" >/dev/null 2>"$work/err") ||
    { kill "$watcher"; echo "headless run failed: $(cat "$work/err")" >&2; exit 1; }
  wait "$watcher"
  cat "$work/watch"
}
console_run() {
  unpatch
  watch_pass 600 >"$work/watch" &
  local watcher=$!
  tm new-session -d -x 100 -y 30 -s pane \
    "cd '$drive' && env -u DOS_SCREEN DOS_DRIVE_C='$dos_drive' DOS_PATH='C:\\' wine '$selmask'; sleep 600" ||
    { echo "tmux: no session" >&2; exit 1; }
  patch_in_pane 60 600 1 || exit 1
  wait "$watcher"
  cat "$work/watch"
}
headless=() console=()
for ((r = 0; r < runs; ++r)); do
  headless+=("$(headless_run)") || exit 1
  console+=("$(console_run)") || exit 1
done

h=$(printf '%s\n' "${headless[@]}" | median)
c=$(printf '%s\n' "${console[@]}" | median)
echo "$(basename "$selmask") pass on $mib MiB under wine (work file created to renamed), median of $runs runs:"
echo "  headless  $(seconds "$h") s   (runs: ${headless[*]} us)"
echo "  console   $(seconds "$c") s   (runs: ${console[*]} us)"
echo "  console / headless: $(awk -v a="$c" -v b="$h" 'BEGIN { printf "%.2f", a / b }')"
