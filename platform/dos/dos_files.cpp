// DOS files on host files: binary and text streams with the per-stream
// end-of-file and error indicators of the C runtime.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dos.h"
#include "dos_drives.h"
#include "dos_work_files.h"
#include "host_files.h"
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
  FILE* host = host::stream_of(fd, kind == 'r' ? "rb" : kind == 'w' ? "wb" : "ab");
  if (host == nullptr) {
    host::close_file(fd);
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

// Whether the name still names the open file (another run may have
// renamed its own work file onto the name since).
bool names_file(const std::string& host, const host::FileIdentity& file) {
  host::FileIdentity named;
  return host::path_identity(host, &named) && named == file;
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
  host::OpenMode open_mode = kind == 'r' ? host::OpenMode::read
                            : kind == 'w' ? host::OpenMode::write
                                          : host::OpenMode::append;
  // Only regular files open as files, as DOS refuses to open a directory,
  // and nothing waits.
  int fd = host::open_file(resolved.host, open_mode);
  if (fd < 0) return nullptr;
  // "w" empties the file, once it is known to be a regular file.
  int64_t size = 0;
  if (kind == 'w' && (!host::file_size(fd, &size) || (size != 0 && !host::truncate_file(fd)))) {
    host::close_file(fd);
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
    host::OpenFailure failure = host::OpenFailure::none;
    int fd = host::open_file(host, host::OpenMode::work, &failure);
    if (fd < 0) {
      // A link of the work file's name is removed, never written through.
      if (failure == host::OpenFailure::link && host::is_symbolic_link(host) && host::remove_file(host)) {
        created = true;
        continue;
      }
      return nullptr;
    }
    host::FileIdentity identity;
    if (!host::identity_of(fd, &identity)) {
      host::close_file(fd);
      return nullptr;
    }
    if (!host::lock_file(fd)) {
      // Another run is writing this work file: it is left as it is.
      host::close_file(fd);
      errno = EAGAIN;
      return nullptr;
    }
    if (!names_file(host, identity)) {
      // The run that held the lock has renamed the file into place (and
      // perhaps another has made a new one): this open is of the old one.
      host::close_file(fd);
      created = true;
      continue;
    }
    if (!host::truncate_file(fd)) {
      host::close_file(fd);
      return nullptr;
    }
    auto file = make_stream(fd, kind, binary);
    if (!file) return nullptr;
    file->work = true;
    file->work_host = host;
    file->work_drive = resolved.drive;
    dos_work_files::add(host, identity);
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
  if (!host::is_symbolic_link(to.host) && host::entry_kind(to.host) == host::EntryKind::directory) return -1;
  // Only a file that is wholly on the disk takes the place of another.
  if (work->dirty && dos_fcommit(work) != 0) return -1;
  host::FileIdentity identity;
  if (!host::identity_of(host::descriptor_of(work->host.get()), &identity) ||
      !names_file(work->work_host, identity))
    return -1;
  if (to.host == work->work_host) return 0;

  // A signal that ends the program from here on must not remove the name,
  // which is about to be the target's.
  dos_work_files::drop(work->work_host);
  if (!host::move_file(work->work_host, to.host, true)) {
    dos_work_files::add(work->work_host, identity);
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
    if (!host::write_file(host::descriptor_of(host), bytes, total)) {
      // Counted as lost, like a failed flush of the stream.
      file->error = true;
      return 0;
    }
    return count;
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
  int64_t size = 0;
  if (!host::file_size(host::descriptor_of(file->host.get()), &size)) return -1;
  return size;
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
                                                    : host::sync_file(host::descriptor_of(file->host.get())));
  if (!synced || file->lost_writes()) {
    file->error = true;
    return -1;
  }
  file->dirty = false;
  return 0;
}
