#include "posix_image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image_file.h"

namespace fat {

namespace {

// An image without its owner's write bit (chmod 444) is write-protected.
bool write_permitted(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

}  // namespace

std::unique_ptr<PosixImageFile> PosixImageFile::open(const std::string& path, std::string* reason) {
  // The mode bits decide, whoever runs the program: root may open a file
  // without its write bit for writing, but such an image is meant to be
  // left alone, as the read-only attribute means on Windows.
  struct stat named {};
  bool read_only = ::stat(path.c_str(), &named) == 0 && !write_permitted(named);
  int fd = -1;
  if (!read_only) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (read_only || (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))) {
    read_only = true;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  if (fd < 0) {
    *reason = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *reason = path + ": not a regular file";
    ::close(fd);
    return nullptr;
  }
  read_only = read_only || !write_permitted(info);  // the bits changed since they were asked
  struct flock lock {};
  lock.l_type = read_only ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES)
      *reason = path + ": the image is in use by another program (it is locked)";
    else
      *reason = path + ": cannot lock the image: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PosixImageFile>(new PosixImageFile(fd, info, read_only));
}

PosixImageFile::~PosixImageFile() { ::close(fd_); }

bool PosixImageFile::read(uint64_t offset, void* buffer, size_t size) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t got = pread(fd_, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool PosixImageFile::unchanged_since_open() {
  if (!checked_) {
    checked_ = true;
    struct stat now {};
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    unchanged_ = fstat(fd_, &now) == 0 && now.st_size == opened_.st_size && same(now.st_mtim, opened_.st_mtim) &&
                 same(now.st_ctim, opened_.st_ctim);
  }
  return unchanged_;
}

bool PosixImageFile::write(uint64_t offset, const void* buffer, size_t size) {
  if (read_only_ || !unchanged_since_open()) return false;
  written_ = true;
  auto* in = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t put = pwrite(fd_, in, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    offset += static_cast<uint64_t>(put);
    size -= static_cast<size_t>(put);
  }
  return true;
}

// A sync with nothing written since the last one has nothing to do.
bool PosixImageFile::sync() {
  if (!written_) return true;
  if (fdatasync(fd_) != 0) return false;
  written_ = false;
  return true;
}

std::unique_ptr<BlockDevice> open_image_file(const std::string& path, std::string* reason) {
  return PosixImageFile::open(path, reason);
}

std::string image_file_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace fat
