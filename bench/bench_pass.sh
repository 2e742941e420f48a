# Sourced by the benchmarks that time the patch pass from outside (after
# bench_tmpfs.sh): drive C: on the tmpfs with an editor of MIB mebibytes,
# and the helpers that put it back and watch a pass.
#
#   bench_pass_drive MIB
bench_pass_drive() {
  drive=$mnt/C
  mkdir "$drive"
  # Text with a mask now and then, so the pass has runs to replace.
  perl -e '
    my ($path, $mib) = @ARGV;
    my $chunk = substr(("open file mask *.TXT select Tab dir list name " x 2000), 0, 65536);
    open(my $out, ">", $path) or die "$path: $!";
    binmode $out;
    print $out $chunk x 16 for 1 .. $mib;
    close $out or die "$path: $!";
  ' "$drive/QBASIC.EXE" "$1"
}

unpatch() {
  if [ -e "$drive/QBASIC.BAK" ]; then rm -f "$drive/QBASIC.EXE" && mv "$drive/QBASIC.BAK" "$drive/QBASIC.EXE"; fi
}
# The pass is watched from outside, with no tracer on the program (one
# that follows its threads slows the helper that writes the work file
# behind the pass, and one that does not stops at every system call):
# prints the microseconds from the work file's appearance to its rename
# into place, or "none" when that does not happen within the time-out.
# Started in the background before the run.
watch_pass() { # timeout_s
  local deadline=$((SECONDS + $1)) start end
  while [ ! -e "$drive/QBASIC.MOD" ]; do ((SECONDS < deadline)) || { echo none; return; }; done
  start=$EPOCHREALTIME
  while [ -e "$drive/QBASIC.MOD" ]; do ((SECONDS < deadline)) || { echo none; return; }; done
  end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; }
tm() { LC_ALL=C.UTF-8 tmux -u -f /dev/null -S "$tmux_socket" "$@"; }
shows() { tm capture-pane -p -t pane 2>/dev/null | grep -aq "$1"; }
wait_for() { # text timeout_s
  local tries=$(($2 * 100))
  while ! shows "$1"; do
    ((--tries > 0)) || { echo "tmux: '$1' never showed" >&2; return 1; }
    sleep 0.01
  done
}
# Takes selmask in the pane through a patch with the mask DOC: the
# introduction within start_s, the pass within pass_s; then leaves the
# pane after settle_s.
patch_in_pane() { # start_s pass_s settle_s
  wait_for "any other key" "$1" || return 1
  tm send-keys -t pane x
  wait_for "Enter New File Extension" "$1" || return 1
  tm send-keys -t pane C-x D O C Enter
  wait_for "successfully updated" "$2" || return 1
  tm send-keys -t pane x
  sleep "$3"
  tm kill-server 2>/dev/null
}
