#!/bin/bash
# selmask's patch of a large QBASIC.EXE on a FAT32 disk-image drive against
# the same patch on a folder drive, both on a tmpfs of their own, so the
# figures compare the two DOS layers rather than the disk. Each timing is
# a later run (patching from QBASIC.BAK into the work file, then the
# replace), the median of BENCH_RUNS (3). Prints the figures and their
# ratio; checks only that the runs worked. Needs root (the tmpfs), mtools
# and dosfstools.
#
#   bench/selmask_image_patch_bench.sh [SELMASK_EXE]
#
# BENCH_MIB sets the file's size (1024).
set -u

here=$(cd "$(dirname "$0")" && pwd)
selmask=${1:-$here/../build/selmask/selmask}
mib=${BENCH_MIB:-1024}
runs=${BENCH_RUNS:-3}
[ -x "$selmask" ] || { echo "no selmask program at $selmask" >&2; exit 1; }

. "$here/bench_tmpfs.sh"
bench_tmpfs selmask-image-bench $((mib * 3 + 512))
export MTOOLS_SKIP_CHECK=1

# The stand-in: MZ, then text with "*.TXT" now and then.
perl -e '
  my ($path, $mib) = @ARGV;
  my $chunk = "";
  while (length($chunk) < 65536) { $chunk .= "open file mask select Tab dir list name byte edit\n"; }
  $chunk = substr($chunk, 0, 65536);
  for (my $at = 700; $at < 65536 - 8; $at += 3001) { substr($chunk, $at, 5) = "*.TXT"; }
  open(my $out, ">", $path) or die;
  for (1 .. $mib * 16) { print $out $chunk; }
' "$work/original" "$mib"

keys='x{Ctrl-X}DOC{Enter}{Until:successfully}x'
# The median of the timed later runs, in seconds, on drive C: = $1.
time_runs() {
  env -i DOS_DRIVE_C="$1" DOS_CWD='C:\DOS' DOS_SCREEN=headless DOS_KEYS="$keys" "$selmask" || return 1
  local times=()
  for _ in $(seq "$runs"); do
    local begin end
    begin=$(date +%s.%N)
    env -i DOS_DRIVE_C="$1" DOS_CWD='C:\DOS' DOS_SCREEN=headless DOS_KEYS="$keys" "$selmask" || return 1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $begin" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

mkdir -p "$mnt/C/DOS"
cp "$work/original" "$mnt/C/DOS/QBASIC.EXE"
folder=$(time_runs "$mnt/C") || { echo "the folder runs failed" >&2; exit 1; }
folder_result=$(sha256sum < "$mnt/C/DOS/QBASIC.EXE")
rm -rf "$mnt/C"

mkfs.fat -F 32 -C "$mnt/disk.img" $(( (mib * 3 + 256) * 1024 )) > /dev/null
mmd -i "$mnt/disk.img" ::DOS
mcopy -i "$mnt/disk.img" "$work/original" ::DOS/QBASIC.EXE
image=$(time_runs "$mnt/disk.img") || { echo "the image runs failed" >&2; exit 1; }
image_result=$(mtype -i "$mnt/disk.img" ::DOS/QBASIC.EXE | sha256sum)
[ "$folder_result" = "$image_result" ] || { echo "the two patches differ" >&2; exit 1; }

printf 'patch of %d MiB, median of %d later runs: folder drive %.2f s, image drive %.2f s, ratio %.2f\n' \
  "$mib" "$runs" "$folder" "$image" "$(echo "$image / $folder" | bc -l)"
