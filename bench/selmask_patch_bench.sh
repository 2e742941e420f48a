#!/bin/bash
# Speed and memory of selmask's patch on a large file, against cp and sed,
# for a file sparse in "TXT" and one dense with it, on a tmpfs of its own (syncing costs nothing there, so the pass itself is
# what is measured). Prints figures; it checks nothing but that the runs
# worked. Needs root (it mounts the tmpfs) and, for the terminal figure,
# tmux.
#
#   bench/selmask_patch_bench.sh [SELMASK_EXE]
#
# SELMASK_EXE defaults to build/selmask/selmask (the default preset; a
# Release build gives the figures worth reporting).
# BENCH_MIB sets the large file's size (1024), BENCH_RUNS the runs of each
# timing (3; the median is printed), BENCH_TMUX=0 skips the terminal run.
# The runs pinned to one and to two processors need taskset and the
# build's bench/plain_patch_loop beside its selmask.
set -u

here=$(cd "$(dirname "$0")" && pwd)
selmask=${1:-$here/../build/selmask/selmask}
selmask=$(cd "$(dirname "$selmask")" && pwd)/$(basename "$selmask")
mib=${BENCH_MIB:-1024}
runs=${BENCH_RUNS:-3}
want_tmux=${BENCH_TMUX:-1}
[ -x "$selmask" ] || { echo "no selmask program at $selmask" >&2; exit 1; }

. "$here/bench_tmpfs.sh"
# The source, selmask's work file and one copy at a time, with room over.
bench_tmpfs selmask-patch-bench $((mib * 3 + 512))

# A file of size MiB, one MiB of content repeated. Both kinds start from
# random bytes (seeded, so every run sees the same file):
#   sparse: a "TXT" every 4 KiB and, at every eighth 2048-byte block end,
#           a run across it ("T|XT", "TX|T") or a near miss ("T|TXT",
#           "TX|XT");
#   dense:  "TXT" written over random places until about a quarter of the
#           bytes are TXT (runs overlap and cross block ends at random).
# Prints the share of the bytes that are in a "TXT" of the file as made.
make_file() { # path size_mib sparse|dense
  perl -e '
    my ($path, $mib, $kind) = @ARGV;
    srand($kind eq "dense" ? 4242 : 1717);
    my $size = 1 << 20;
    my $chunk = pack("C*", map { int(rand(256)) } 1 .. $size);
    if ($kind eq "dense") {
      # Runs written over each other count once, so the share is counted.
      while (3 * (() = $chunk =~ /TXT/g) < $size / 4) {
        substr($chunk, int(rand($size - 2)), 3) = "TXT" for 1 .. 4096;
      }
    } else {
      for (my $at = 1000; $at < $size - 3; $at += 4096) { substr($chunk, $at, 3) = "TXT"; }
      my @across = ("TXT", "TXT", "TTXT", "TXXT");
      my @before = (1, 2, 1, 2);
      for (my $end = 2048, my $k = 0; $end < $size - 4; $end += 8 * 2048, ++$k) {
        substr($chunk, $end - $before[$k % 4], length($across[$k % 4])) = $across[$k % 4];
      }
    }
    my $runs = () = $chunk =~ /TXT/g;
    printf "%.1f%%\n", 300 * $runs / $size;
    open(my $out, ">", $path) or die "$path: $!";
    binmode $out;
    print $out $chunk for 1 .. $mib;
    close $out or die "$path: $!";
  ' "$1" "$2" "$3"
}

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# MiB/s of a size in MiB moved in a time in microseconds.
rate() { awk -v m="$1" -v us="$2" 'BEGIN { printf "%.0f", m / (us / 1e6) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

keys='x{Ctrl-X}DOC{Enter}{Until:successfully}x'
# Puts the unpatched file back as QBASIC.EXE in directory $1 (untimed), so
# every run is a first run: it renames QBASIC.EXE to QBASIC.BAK and writes
# one new file, as cp does, rather than also deleting an earlier result.
unpatch() {
  if [ -e "$1/QBASIC.BAK" ]; then rm -f "$1/QBASIC.EXE" && mv "$1/QBASIC.BAK" "$1/QBASIC.EXE"; fi
}
# One headless selmask run in directory $1 (which holds QBASIC.EXE or
# QBASIC.BAK), on the processors $2 (all when not given); prints its wall
# time in microseconds.
selmask_run() {
  local start end status
  unpatch "$1"
  cd "$1" || exit 1
  start=$(now_us)
  on_cpus "${2:-}" env -i DOS_SCREEN=headless "DOS_KEYS=$keys" "DOS_DRIVE_C=$1" DOS_PATH='C:\' "$selmask" \
    >/dev/null 2>"$work/err"
  status=$?
  end=$(now_us)
  cd "$work" || exit 1
  [ $status = 0 ] || { echo "selmask failed: $(cat "$work/err")" >&2; exit 1; }
  echo $((end - start))
}
# Peak resident memory (KiB) of one headless selmask run in directory $1.
selmask_peak() {
  unpatch "$1"
  (cd "$1" && env -i DOS_SCREEN=headless "DOS_KEYS=$keys" "DOS_DRIVE_C=$1" DOS_PATH='C:\' \
     /usr/bin/time -f %M -o "$work/peak" "$selmask" >/dev/null 2>&1) || { echo "selmask failed" >&2; exit 1; }
  cat "$work/peak"
}

# Runs a command on the processors listed (taskset's list), or on all.
on_cpus() { # cpus command...
  local cpus=$1
  shift
  if [ -n "$cpus" ]; then taskset -c "$cpus" "$@"; else "$@"; fi
}
# Wall time in microseconds of a command on the processors listed.
timed_on() { # cpus command...
  local start end
  start=$(now_us)
  on_cpus "$@" || { echo "failed: ${*:2}" >&2; exit 1; }
  end=$(now_us)
  echo $((end - start))
}

seconds() { awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; }

# Times selmask, cp and sed on a file of each kind, one of each in turn per
# run, so all three see the same machine load. cp and sed read the
# unpatched file, QBASIC.BAK after the selmask run. The dense file goes
# once timed; the sparse one stays for the memory and terminal figures.
big=$mnt/big
size_mib=$mib
for kind in dense sparse; do
  mkdir "$big"
  echo "making a $mib MiB $kind file on a tmpfs ..."
  share=$(make_file "$big/QBASIC.EXE" "$mib" "$kind")
  sel_times=() cp_times=() sed_times=()
  for ((r = 0; r < runs; ++r)); do
    sel_times+=("$(selmask_run "$big")")
    src=$big/QBASIC.BAK
    start=$(now_us); LC_ALL=C cp "$src" "$mnt/copy"; end=$(now_us); rm -f "$mnt/copy"
    cp_times+=($((end - start)))
    start=$(now_us); LC_ALL=C sed 's/TXT/DOC/g' "$src" >"$mnt/sed"; end=$(now_us); rm -f "$mnt/sed"
    sed_times+=($((end - start)))
  done
  sel_us=$(printf '%s\n' "${sel_times[@]}" | median)
  cp_us=$(printf '%s\n' "${cp_times[@]}" | median)
  sed_us=$(printf '%s\n' "${sed_times[@]}" | median)
  [ "$(stat -c %s "$big/QBASIC.EXE")" = "$(stat -c %s "$big/QBASIC.BAK")" ] ||
    { echo "patched file has the wrong size" >&2; exit 1; }

  echo
  echo "$kind: $size_mib MiB on tmpfs, $share of the bytes in a TXT, median of $runs runs:"
  printf '  selmask (headless) %8s s  %6s MiB/s\n' "$(seconds "$sel_us")" "$(rate "$size_mib" "$sel_us")"
  printf '  cp                 %8s s  %6s MiB/s\n' "$(seconds "$cp_us")" "$(rate "$size_mib" "$cp_us")"
  printf '  sed s/TXT/DOC/g    %8s s  %6s MiB/s\n' "$(seconds "$sed_us")" "$(rate "$size_mib" "$sed_us")"
  echo "  selmask / cp:  $(ratio "$sel_us" "$cp_us")   (target at most 1.25)"
  echo "  sed / selmask: $(ratio "$sed_us" "$sel_us")   (target at least 3)"
  echo
  [ "$kind" = sparse ] || rm -rf "$big"
done
sparse_us=$sel_us

# Processors the pass may use. On one, the work file is written as it
# comes (a helper thread would only take turns with the program), and the
# yardstick is the plainest single-threaded loop (bench/plain_patch_loop);
# on two, the helper writes behind the program, against cp on the same
# two. One of each in turn per run, on the sparse file.
plain=$(dirname "$selmask")/../bench/plain_patch_loop
if ! command -v taskset >/dev/null; then
  echo "no taskset: the runs on one and two processors are skipped"
elif [ ! -x "$plain" ]; then
  echo "no plain loop at $plain: the runs on one and two processors are skipped"
else
  one_sel=() one_plain=() two_sel=() two_cp=()
  for ((r = 0; r < runs; ++r)); do
    one_sel+=("$(selmask_run "$big" 0)")
    one_plain+=("$(timed_on 0 "$plain" "$big/QBASIC.BAK" "$mnt/plain")"); rm -f "$mnt/plain"
    two_sel+=("$(selmask_run "$big" 0,1)")
    two_cp+=("$(timed_on 0,1 cp "$big/QBASIC.BAK" "$mnt/copy")"); rm -f "$mnt/copy"
  done
  one_sel_us=$(printf '%s\n' "${one_sel[@]}" | median)
  one_plain_us=$(printf '%s\n' "${one_plain[@]}" | median)
  two_sel_us=$(printf '%s\n' "${two_sel[@]}" | median)
  two_cp_us=$(printf '%s\n' "${two_cp[@]}" | median)
  echo "sparse: $size_mib MiB on tmpfs, pinned with taskset, median of $runs runs:"
  printf '  one processor:  selmask %8s s, plain loop %8s s, selmask / plain loop: %s   (target at most 1.0)\n' \
    "$(seconds "$one_sel_us")" "$(seconds "$one_plain_us")" "$(ratio "$one_sel_us" "$one_plain_us")"
  printf '  two processors: selmask %8s s, cp         %8s s, selmask / cp:         %s   (target at most 0.95)\n' \
    "$(seconds "$two_sel_us")" "$(seconds "$two_cp_us")" "$(ratio "$two_sel_us" "$two_cp_us")"
  echo
fi

# Peak memory: a 1 MiB file and the large one.
small=$mnt/small
mkdir "$small"
make_file "$small/QBASIC.EXE" 1 sparse >/dev/null
peak_small=$(selmask_peak "$small")
peak_big=$(selmask_peak "$big")
echo "peak resident memory: 1 MiB file $peak_small KiB, $size_mib MiB file $peak_big KiB," \
     "difference $((peak_big - peak_small)) KiB   (target under 1024 KiB apart, under 8192 KiB)"

# A whole run on a 200 KiB file.
tiny=$mnt/tiny
mkdir "$tiny"
perl -e 'print substr(("open file mask *.TXT select " x 8000), 0, 204800)' >"$tiny/QBASIC.EXE"
tiny_times=()
for ((r = 0; r < 21; ++r)); do tiny_times+=("$(selmask_run "$tiny")"); done
tiny_us=$(printf '%s\n' "${tiny_times[@]}" | median)
echo
echo "whole headless run on 200 KiB: $(awk -v u="$tiny_us" 'BEGIN{printf "%.2f", u/1000}') ms" \
     "(median of 21, process start to end)   (target under 10 ms)"

# The terminal backend in a tmux pane. The pass is timed from the moment
# the progress window's title shows to the moment it goes (the window's
# first closing frame, right after the pass; the program makes no pause in
# between).
[ "$want_tmux" = 1 ] || exit 0
command -v tmux >/dev/null || { echo "no tmux: terminal run skipped"; exit 0; }
tm() { LC_ALL=C.UTF-8 tmux -u -f /dev/null -S "$tmux_socket" "$@"; }
shows() { tm capture-pane -p -t pane 2>/dev/null | grep -q "$1"; }
wait_for() { # text timeout_s
  local deadline=$(($(now_us) + $2 * 1000000))
  while ! shows "$1"; do
    [ "$(now_us)" -lt "$deadline" ] || { echo "tmux: '$1' never showed" >&2; return 1; }
    sleep 0.002
  done
}
term_times=()
for ((r = 0; r < runs; ++r)); do
  unpatch "$big"
  tm new-session -d -x 80 -y 25 -s pane \
    "cd '$big' && env -i TERM=\"\$TERM\" LC_ALL=C.UTF-8 DOS_DRIVE_C='$big' DOS_PATH='C:\\' '$selmask'; sleep 600" ||
    { echo "tmux: no session" >&2; exit 1; }
  wait_for "any other key" 10 || exit 1
  tm send-keys -t pane x
  wait_for "Enter New File Extension" 10 || exit 1
  tm send-keys -t pane C-x D O C Enter
  wait_for "Updating 'QBASIC.EXE'" 20 || exit 1
  start=$(now_us)
  while shows "Updating 'QBASIC.EXE'"; do
    [ $(($(now_us) - start)) -lt 300000000 ] || { echo "tmux: the pass never ended" >&2; exit 1; }
    sleep 0.002
  done
  end=$(now_us)
  wait_for "successfully updated" 10 || exit 1
  tm send-keys -t pane x
  tm kill-server 2>/dev/null
  term_times+=($((end - start)))
done
term_us=$(printf '%s\n' "${term_times[@]}" | median)
echo
echo "terminal (tmux 80x25) pass: $(awk -v u="$term_us" 'BEGIN{printf "%.3f", u/1e6}') s" \
     "(progress window up to its closing), $(rate "$size_mib" "$term_us") MiB/s"
echo "  terminal / headless: $(ratio "$term_us" "$sparse_us")   (target at most 1.2)"
