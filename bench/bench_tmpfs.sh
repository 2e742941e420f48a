# Sourced by the benchmark scripts: a scratch folder with a tmpfs of its
# own mounted at $mnt (so the figures compare programs, not disks), and a
# tmux socket path beside it; all of it is taken down at exit.
#
#   bench_tmpfs NAME SIZE_MIB
bench_tmpfs() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  mnt=$work/fs
  mkdir "$mnt"
  if ! mount -t tmpfs -o size="$2"m bench "$mnt"; then
    echo "cannot mount a tmpfs (root needed)" >&2
    rmdir "$mnt" "$work"
    exit 1
  fi
  tmux_socket=$work/tmux.sock
  trap bench_tmpfs_cleanup EXIT
}

bench_tmpfs_cleanup() {
  [ -S "$tmux_socket" ] && tmux -S "$tmux_socket" kill-server 2>/dev/null
  umount "$mnt"
  rm -rf "$work"
}
