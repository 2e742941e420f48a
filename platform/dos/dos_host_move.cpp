#include "dos_host_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace dos {
namespace {

// rename that never replaces an existing entry. RENAME_NOREPLACE closes the
// gap between our own check and the rename; where the file system lacks it,
// a hard link (which also refuses an existing name) followed by an unlink
// does the same for files, and a plain rename serves directories.
int rename_no_replace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  struct stat st;
  if (lstat(from, &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return std::rename(from, to);
  if (link(from, to) != 0) return -1;
  if (unlink(from) != 0) {
    unlink(to);
    return -1;
  }
  return 0;
}

int host_rename(const char* from, const char* to, MoveKind kind) {
  return kind == MoveKind::replace_target ? std::rename(from, to) : rename_no_replace(from, to);
}

bool write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t put = write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool copy_contents(int in, int out) {
  constexpr size_t piece = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[piece]);
  for (;;) {
    ssize_t got = read(in, buffer.get(), piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_all(out, buffer.get(), static_cast<size_t>(got))) return false;
  }
}

// The copy for a move between two host file systems: written whole under
// a hidden name beside the target, synced, then renamed to the target, so
// the target name never holds a part of the file.
int copy_into_place(const std::string& from, const std::string& to, MoveKind kind) {
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    errno = EXDEV;  // a directory is never moved to another file system
    return -1;
  }
  size_t slash = to.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string(".") : to.substr(0, slash)) +
                     "/.dos-move-XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    close(in);
    return -1;
  }
  bool copied = copy_contents(in, out) && fchmod(out, st.st_mode & 07777) == 0 && fsync(out) == 0;
  int saved = errno;
  close(in);
  if (close(out) != 0 && copied) {
    copied = false;
    saved = errno;
  }
  if (!copied || host_rename(temp.c_str(), to.c_str(), kind) != 0) {
    if (copied) saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return -1;
  }
  // The file is in place; a source that cannot be removed stays as a
  // second copy rather than undoing the move.
  unlink(from.c_str());
  return 0;
}

}  // namespace

int move_host_file(const std::string& from, const std::string& to, MoveKind kind) {
  if (host_rename(from.c_str(), to.c_str(), kind) == 0) return 0;
  if (errno != EXDEV) return -1;
  return copy_into_place(from, to, kind);
}

}  // namespace dos
