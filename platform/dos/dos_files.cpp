// DOS files on host files: binary and text streams with the per-stream
// end-of-file and error indicators of the C runtime.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dos.h"
#include "dos_drives.h"
#include "dos_host_move.h"
#include "dos_work_files.h"
#include "image_drive.h"
#include "machine.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

// The stream buffer of a binary file. Programs read and write in small
// blocks (2 KiB for the patch, less for records); the host sees reads and
// writes of this size instead, a few per megabyte.
constexpr size_t kBinaryBufferSize = 64 * 1024;

struct DosFile {
  // Declared before the host stream, so it is freed only after the
  // stream that uses it is closed.
  std::unique_ptr<char[]> buffer;
  std::unique_ptr<FILE, FileCloser> host;
  bool text = false;
  bool reading = false;
  bool writing = false;
  bool eof = false;    // Ctrl-Z met in text mode
  bool error = false;  // besides the host stream's own indicator
  // A work file (dos_create_work_file): its host name while it has one,
  // its drive, and whether data was written since the last commit.
  bool work = false;
  std::string work_host;
  int work_drive = 0;
  bool dirty = false;
  // A file on an image drive: the state under its stream, freed by the
  // stream's close.
  dos::ImageStream* image = nullptr;

  bool at_eof() const { return eof || std::feof(host.get()); }
  bool in_error() const { return error || std::ferror(host.get()); }
  // glibc drops the buffered data of a failed flush, and a later flush or
  // close then succeeds; once a write stream has lost data its flush,
  // commit and close go on reporting the failure.
  bool lost_writes() const { return writing && in_error(); }

  // One byte as the program sees it, or -1 at the end or on an error.
  int read_byte() {
    for (;;) {
      if (eof) return -1;
      int c = std::getc(host.get());
      if (c == EOF) return -1;
      if (text && c == '\r') continue;
      if (text && c == 26) {
        eof = true;
        return -1;
      }
      return c;
    }
  }
};

namespace {

// The mode of an open: its kind ('r', 'w' or 'a') and whether it is
// binary; false for a mode that is not offered (update modes).
bool parse_mode(const char* mode, char* kind, bool* binary) {
  *kind = mode[0];
  if (*kind != 'r' && *kind != 'w' && *kind != 'a') return false;
  *binary = false;
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    if (*m == 'b') {
      *binary = true;
    } else if (*m != 't') {
      return false;
    }
  }
  return true;
}

bool is_regular(int fd, struct stat* st) { return fstat(fd, st) == 0 && S_ISREG(st->st_mode); }

// Only regular files open as files, as DOS refuses to open a directory.
// The host open never waits (a FIFO without a writer would hold it for
// ever) and never makes a terminal ours; what it opened is checked before
// anything is done to it, and only then are its reads and writes made to
// wait again.
int open_regular(const std::string& host, int flags, struct stat* st) {
  int fd = open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (!is_regular(fd, st)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The DOS file over an open stream.
std::unique_ptr<DosFile> wrap_stream(FILE* host, char kind, bool binary) {
  auto file = std::make_unique<DosFile>();
  file->host.reset(host);
  if (binary) {
    file->buffer.reset(new (std::nothrow) char[kBinaryBufferSize]);
    if (file->buffer) std::setvbuf(host, file->buffer.get(), _IOFBF, kBinaryBufferSize);
  }
  file->text = !binary;
  file->reading = kind == 'r';
  file->writing = kind != 'r';
  return file;
}

// The stream of an open host file; the descriptor is closed on failure.
std::unique_ptr<DosFile> make_stream(int fd, char kind, bool binary) {
  FILE* host = fdopen(fd, kind == 'r' ? "rb" : kind == 'w' ? "wb" : "ab");
  if (host == nullptr) {
    close(fd);
    return nullptr;
  }
  return wrap_stream(host, kind, binary);
}

// A file on an image drive. The image is locked for the whole run, so a
// work file there needs no lock of its own.
DosFile* open_on_image(const dos::ResolvedPath& resolved, char kind, bool binary, bool work) {
  dos::ImageStream* stream = nullptr;
  FILE* host = dos::image_fopen(resolved, kind, &stream);
  if (host == nullptr) return nullptr;
  auto file = wrap_stream(host, kind, binary);
  file->image = stream;
  file->work = work;
  file->work_drive = resolved.drive;
  return file.release();
}

// A write lock on the whole file, taken without waiting; false when another
// open of the file (another run) holds it. The lock belongs to this open of
// the file, so it is freed with the file's close, however the program ends.
bool lock_whole_file(int fd) {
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

bool names_file(const std::string& host, const struct stat& file) {
  struct stat named;
  return lstat(host.c_str(), &named) == 0 && named.st_dev == file.st_dev &&
         named.st_ino == file.st_ino;
}

}  // namespace

DosFile* dos_fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  char kind;
  bool binary;
  if (!parse_mode(mode, &kind, &binary)) return nullptr;

  dos::ResolvedPath resolved;
  dos::NameUse use = kind == 'r' ? dos::NameUse::lookup : dos::NameUse::create;
  if (!dos::resolve_path(path, use, resolved)) {
    errno = ENOENT;
    return nullptr;
  }
  if (!resolved.inside.empty()) return open_on_image(resolved, kind, binary, false);
  bool existed = resolved.found;
  int flags = kind == 'r' ? O_RDONLY : kind == 'w' ? O_WRONLY | O_CREAT : O_WRONLY | O_CREAT | O_APPEND;
  struct stat st;
  int fd = open_regular(resolved.host, flags, &st);
  if (fd < 0) return nullptr;
  // "w" empties the file, once it is known to be a regular file.
  if (kind == 'w' && st.st_size != 0 && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  auto file = make_stream(fd, kind, binary);
  if (!file) return nullptr;

  if (!existed) {
    // A new entry in the directory: programs get the host's execute bits,
    // and the entry itself is made durable.
    dos::make_program_executable(resolved.dos, resolved.host);
    dos::sync_parent_directory(resolved.host);
  }
  return file.release();
}

DosFile* dos_create_work_file(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  char kind;
  bool binary;
  if (!parse_mode(mode, &kind, &binary) || kind != 'w') return nullptr;
  dos::ResolvedPath resolved;
  if (!dos::resolve_path(path, dos::NameUse::create, resolved)) {
    errno = ENOENT;
    return nullptr;
  }
  if (!resolved.inside.empty()) return open_on_image(resolved, kind, binary, true);
  const std::string& host = resolved.host;
  bool created = !resolved.found;
  // A few rounds: each one that does not end the open met another run
  // that put its work file in place between our open and our check.
  for (int round = 0; round < 16; ++round) {
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
    if (fd < 0) {
      struct stat link;
      // A link of the work file's name is removed, never written through.
      if (errno == ELOOP && lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
          unlink(host.c_str()) == 0) {
        created = true;
        continue;
      }
      return nullptr;
    }
    struct stat st;
    if (!is_regular(fd, &st)) {
      close(fd);
      errno = EACCES;
      return nullptr;
    }
    if (!lock_whole_file(fd)) {
      // Another run is writing this work file: it is left as it is.
      close(fd);
      errno = EAGAIN;
      return nullptr;
    }
    if (!names_file(host, st)) {
      // The run that held the lock has renamed the file into place (and
      // perhaps another has made a new one): this open is of the old one.
      close(fd);
      created = true;
      continue;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (ftruncate(fd, 0) != 0) {
      close(fd);
      return nullptr;
    }
    auto file = make_stream(fd, kind, binary);
    if (!file) return nullptr;
    file->work = true;
    file->work_host = host;
    file->work_drive = resolved.drive;
    dos_work_files::add(host, st.st_dev, st.st_ino);
    if (created) {
      dos::make_program_executable(resolved.dos, host);
      dos::sync_parent_directory(host);
    }
    return file.release();
  }
  return nullptr;
}

int dos_replace(DosFile* work, const char* target) {
  if (work != nullptr && work->work && work->image != nullptr && target != nullptr) {
    if (work->dirty && dos_fcommit(work) != 0) return -1;
    return dos::image_replace(work->image, work->work_drive, target);
  }
  if (work == nullptr || target == nullptr || !work->work || work->work_host.empty()) return -1;
  dos::ResolvedPath to;
  if (!dos::resolve_path(target, dos::NameUse::create, to)) return -1;
  if (to.drive != work->work_drive || to.parts.empty()) return -1;  // DOS renames within a drive
  struct stat existing;
  if (lstat(to.host.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return -1;
  // Only a file that is wholly on the disk takes the place of another.
  if (work->dirty && dos_fcommit(work) != 0) return -1;
  struct stat st;
  if (fstat(fileno(work->host.get()), &st) != 0 || !names_file(work->work_host, st)) return -1;
  if (to.host == work->work_host) return 0;

  // A signal that ends the program from here on must not remove the name,
  // which is about to be the target's.
  dos_work_files::drop(work->work_host);
  if (dos::move_host_file(work->work_host, to.host, dos::MoveKind::replace_target) != 0) {
    dos_work_files::add(work->work_host, st.st_dev, st.st_ino);
    return -1;
  }
  dos::make_program_executable(to.dos, to.host);
  dos::sync_parent_directory(to.host);
  dos::sync_parent_directory(work->work_host);
  work->work_host.clear();
  return 0;
}

int dos_fclose(DosFile* file) {
  if (file == nullptr) return -1;
  std::unique_ptr<DosFile> owned(file);
  if (owned->work && !owned->work_host.empty()) dos_work_files::drop(owned->work_host);
  bool lost = owned->lost_writes();
  FILE* host = owned->host.release();
  bool closed = std::fclose(host) == 0;
  return closed && !lost ? 0 : -1;
}

size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* file) {
  if (file == nullptr || size == 0 || count == 0) return 0;
  if (!file->reading) {
    file->error = true;
    return 0;
  }
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  size_t wanted = size * count;
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t got = 0;

  if (file->text) {
    while (got < wanted) {
      int c = file->read_byte();
      if (c < 0) break;
      bytes[got++] = static_cast<unsigned char>(c);
    }
    return got / size;
  }

  got = std::fread(bytes, 1, wanted, file->host.get());
  return got / size;
}

int dos_fgetc(DosFile* file) {
  if (file == nullptr) return -1;
  if (!file->reading) {
    file->error = true;
    return -1;
  }
  return file->read_byte();
}

char* dos_fgets(char* buffer, int size, DosFile* file) {
  if (file == nullptr || buffer == nullptr || size <= 0) return nullptr;
  if (!file->reading) {
    file->error = true;
    return nullptr;
  }
  int n = 0;
  while (n < size - 1) {
    int c = file->read_byte();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  if (n == 0 && size > 1) return nullptr;
  return buffer;
}

size_t dos_fwrite(const void* buffer, size_t size, size_t count, DosFile* file) {
  if (file == nullptr || size == 0 || count == 0) return 0;
  if (!file->writing) {
    file->error = true;
    return 0;
  }
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  file->dirty = true;
  size_t total = size * count;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  FILE* host = file->host.get();
  if (!file->text && file->buffer && file->image == nullptr && total >= kBinaryBufferSize) {
    // A block as large as the stream's buffer goes to the host file as it
    // is, after what the buffer holds: passing it through would copy every
    // byte once more for nothing.
    if (std::fflush(host) != 0) return 0;
    size_t done = 0;
    while (done < total) {
      ssize_t put = ::write(fileno(host), bytes + done, total - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // Counted as lost, like a failed flush of the stream.
        file->error = true;
        break;
      }
      done += static_cast<size_t>(put);
    }
    return done / size;
  }
  if (!file->text) return std::fwrite(bytes, 1, total, host) / size;

  // Text mode: each line end goes out as CR LF.
  size_t done = 0;
  while (done < total) {
    unsigned char chunk[1024];
    size_t used = 0;
    size_t start = done;
    while (done < total && used + 2 <= sizeof chunk) {
      if (bytes[done] == '\n') chunk[used++] = '\r';
      chunk[used++] = bytes[done++];
    }
    if (std::fwrite(chunk, 1, used, host) != used) {
      // Whole source bytes written before the failure cannot be told
      // apart reliably; count the chunk as not written.
      return start / size;
    }
  }
  return total / size;
}

int dos_fputs(const char* text, DosFile* file) {
  if (text == nullptr) return -1;
  size_t length = std::strlen(text);
  if (length == 0) {
    return file != nullptr && file->writing ? 0 : -1;
  }
  return dos_fwrite(text, 1, length, file) == length ? 0 : -1;
}

int dos_feof(DosFile* file) { return file != nullptr && file->at_eof() ? 1 : 0; }

int dos_ferror(DosFile* file) { return file != nullptr && file->in_error() ? 1 : 0; }

int64_t dos_filelength(DosFile* file) {
  if (file == nullptr) return -1;
  // Data still in the stream's buffer belongs to the file's length.
  if (file->writing && std::fflush(file->host.get()) != 0) return -1;
  if (file->image != nullptr) return dos::image_length(file->image);
  struct stat st;
  if (fstat(fileno(file->host.get()), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int dos_fflush(DosFile* file) {
  if (file == nullptr) return -1;
  bool flushed = std::fflush(file->host.get()) == 0;
  return flushed && !file->lost_writes() ? 0 : -1;
}

int dos_fcommit(DosFile* file) {
  if (file == nullptr) return -1;
  bool flushed = std::fflush(file->host.get()) == 0;
  bool synced = flushed && (file->image != nullptr ? dos::image_commit(file->image) == 0
                                                    : fsync(fileno(file->host.get())) == 0);
  if (!synced || file->lost_writes()) {
    file->error = true;
    return -1;
  }
  file->dirty = false;
  return 0;
}
