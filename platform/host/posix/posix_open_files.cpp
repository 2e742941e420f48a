// Open files on POSIX: only regular files, opened without blocking (a FIFO
// would wait for a writer), reads and writes that retry after a signal,
// fsync and a lock that never waits.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_files.h"

namespace host {

// Only regular files open as files. The open never waits (a FIFO without a
// writer would hold it for ever) and never makes a terminal ours; what it
// opened is checked before anything is done to it, and only then are its
// reads and writes made to wait again.
int open_file(const std::string& path, OpenMode mode, OpenFailure* why) {
  if (why != nullptr) *why = OpenFailure::none;
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case OpenMode::read: flags |= O_RDONLY; break;
    case OpenMode::write: flags |= O_WRONLY | O_CREAT; break;
    case OpenMode::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case OpenMode::work: flags |= O_WRONLY | O_CREAT | O_NOFOLLOW; break;
  }
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    int saved = errno;
    struct stat st;
    OpenFailure failure = OpenFailure::other;
    if (mode == OpenMode::work && saved == ELOOP) {
      failure = OpenFailure::link;
    } else if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      failure = OpenFailure::not_regular;  // a FIFO without a reader, for one
    }
    if (why != nullptr) *why = failure;
    errno = saved;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (why != nullptr) *why = OpenFailure::not_regular;
    errno = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// An interrupted close has closed the descriptor all the same (Linux).
bool close_file(int fd) { return close(fd) == 0 || errno == EINTR; }

long long read_file(int fd, void* buffer, size_t count) {
  for (;;) {
    ssize_t n = read(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool write_file(int fd, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t put = write(fd, next, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    next += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool file_size(int fd, int64_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

bool sync_file(int fd) { return fsync(fd) == 0; }

bool copy_permissions(int from, int to) {
  struct stat st;
  return fstat(from, &st) == 0 && fchmod(to, st.st_mode & 0777) == 0;
}

// A write lock of this open of the file (open file description locks,
// where the kernel has them), else flock.
bool lock_file(int fd) {
#ifdef F_OFD_SETLK
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EINVAL) return false;
#endif
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool truncate_file(int fd) { return ftruncate(fd, 0) == 0; }

bool identity_of(int fd, FileIdentity* identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

}  // namespace host
