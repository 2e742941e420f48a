// Open files on POSIX: only regular files, opened without blocking (a FIFO
// would wait for a writer), reads and writes that retry after a signal,
// fsync and an flock that never waits.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host_files.h"

namespace host {

int open_file(const std::string& path, OpenMode mode, bool* not_regular, bool any_kind) {
  if (not_regular != nullptr) *not_regular = false;
  int flags = O_CLOEXEC | (any_kind ? 0 : O_NONBLOCK);
  switch (mode) {
    case OpenMode::read: flags |= O_RDONLY; break;
    case OpenMode::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case OpenMode::create_new: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  // O_TRUNC on a FIFO or a device would act before the check below: look
  // first, then check again on what was opened.
  struct stat st;
  if (any_kind) return open(path.c_str(), flags, 0666);
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (not_regular != nullptr) *not_regular = true;
    errno = EISDIR;
    return -1;
  }
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (not_regular != nullptr) *not_regular = true;
    close(fd);
    errno = EISDIR;
    return -1;
  }
  // Back to blocking reads and writes for the regular file.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void close_file(int fd) { close(fd); }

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

bool lock_file(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace host

namespace host {

std::FILE* stream_of(int fd, const char* mode) { return fdopen(fd, mode); }

int descriptor_of(std::FILE* stream) { return fileno(stream); }

}  // namespace host
