// DOS files on host files and on image drives: binary and text streams
// (buffered_file.h) with per-stream end-of-file and error indicators, and
// the work files that replace another file in one step.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "buffered_file.h"
#include "dos.h"
#include "dos_drives.h"
#include "dos_work_files.h"
#include "host_files.h"
#include "image_file_backing.h"
#include "machine.h"
#include "read_line.h"
#include "write_behind_backing.h"

struct DosFile {
  DosFile(std::unique_ptr<FileBacking> backing, char kind, bool binary)
      : stream(std::move(backing), kind, binary) {}
  BufferedFile stream;
  // A work file (dos_create_work_file): its host name while it has one,
  // its drive, and whether data was written since the last commit.
  bool work = false;
  std::string work_host;
  int work_drive = 0;
  bool dirty = false;
  // A directory entry it was given (its creation, its rename into place)
  // could not be synced: the close reports the file as not written.
  bool entry_not_synced = false;
  // The stream's backing, by its kind.
  HostFileBacking* host = nullptr;
  dos::ImageFileBacking* image = nullptr;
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

// The DOS file over an open host file, which it then owns. A file being
// written is written behind the program once it is large.
std::unique_ptr<DosFile> make_stream(int fd, char kind, bool binary) {
  auto host_backing = std::make_unique<HostFileBacking>(fd);
  HostFileBacking* host = host_backing.get();
  std::unique_ptr<FileBacking> backing = std::move(host_backing);
  if (kind != 'r') backing = std::make_unique<WriteBehindBacking>(std::move(backing));
  auto file = std::make_unique<DosFile>(std::move(backing), kind, binary);
  file->host = host;
  return file;
}

// A file on an image drive. The image is locked for the whole run, so a
// work file there needs no lock of its own.
DosFile* open_on_image(const dos::ResolvedPath& resolved, char kind, bool binary, bool work) {
  std::unique_ptr<dos::ImageFileBacking> backing = dos::ImageFileBacking::open(resolved, kind);
  if (!backing) return nullptr;
  dos::ImageFileBacking* image = backing.get();
  auto file = std::make_unique<DosFile>(std::move(backing), kind, binary);
  file->image = image;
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

  if (!existed) {
    // A new entry in the directory: programs get the host's execute bits,
    // and the entry itself is made durable.
    dos::make_program_executable(resolved.dos, resolved.host);
    file->entry_not_synced = !dos::sync_parent_directory(resolved.host);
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
    // A work file that a signal could not remove is not made: one left
    // as it was, a new one removed again.
    if (!dos_work_files::add(host, identity)) {
      if (created) host::remove_file(host);
      host::close_file(fd);
      errno = EMFILE;
      return nullptr;
    }
    if (!host::truncate_file(fd)) {
      dos_work_files::drop(host);
      host::close_file(fd);
      return nullptr;
    }
    auto file = make_stream(fd, kind, binary);
    file->work = true;
    file->work_host = host;
    file->work_drive = resolved.drive;
    if (created) {
      dos::make_program_executable(resolved.dos, host);
      file->entry_not_synced = !dos::sync_parent_directory(host);
    }
    return file.release();
  }
  return nullptr;
}

int dos_replace(DosFile* work, const char* target) {
  if (work != nullptr && work->work && work->image != nullptr && target != nullptr) {
    if (work->dirty && dos_fcommit(work) != 0) return -1;
    return work->image->replace(work->work_drive, target) ? 0 : -1;
  }
  if (work == nullptr || target == nullptr || !work->work || work->work_host.empty()) return -1;
  dos::ResolvedPath to;
  if (!dos::resolve_path(target, dos::NameUse::create, to)) return -1;
  if (to.drive != work->work_drive || to.parts.empty()) return -1;  // DOS renames within a drive
  dos::keep_vacated_name(to);
  if (!host::is_symbolic_link(to.host) && host::entry_kind(to.host) == host::EntryKind::directory) return -1;
  // Only a file that is wholly on the disk takes the place of another.
  if (work->dirty && dos_fcommit(work) != 0) return -1;
  host::FileIdentity identity;
  if (!host::identity_of(work->host->descriptor(), &identity) ||
      !names_file(work->work_host, identity))
    return -1;
  if (to.host == work->work_host) return 0;

  // A signal that ends the program from here on must not remove the name,
  // which is about to be the target's.
  dos_work_files::drop(work->work_host);
  if (!host::move_file(work->work_host, to.host, true, &dos_work_files::copy_watch)) {
    dos_work_files::add(work->work_host, identity);
    return -1;
  }
  dos::make_program_executable(to.dos, to.host);
  // The file has its new name; if that name may not survive a power loss,
  // the close says so.
  bool synced = dos::sync_parent_directory(to.host);
  if (!dos::sync_parent_directory(work->work_host) || !synced) work->entry_not_synced = true;
  work->work_host.clear();
  return 0;
}

int dos_names_open_file(const char* path, DosFile* file) {
  if (path == nullptr || file == nullptr) return 0;
  dos::ResolvedPath resolved;
  if (!dos::resolve_path(path, dos::NameUse::lookup, resolved) || !resolved.found) return 0;
  // The image is locked for the run: a path inside it is one file.
  if (file->image != nullptr) return file->image->is_at(resolved.inside) ? 1 : 0;
  if (file->host == nullptr || !resolved.inside.empty()) return 0;
  // The name's file as an open finds it, through a link as the open did.
  host::FileIdentity open_one, named_one;
  int fd = host::open_file(resolved.host, host::OpenMode::read);
  if (fd < 0) return 0;
  bool known = host::identity_of(fd, &named_one);
  host::close_file(fd);
  return known && host::identity_of(file->host->descriptor(), &open_one) && open_one == named_one ? 1 : 0;
}

int dos_fclose(DosFile* file) {
  if (file == nullptr) return -1;
  std::unique_ptr<DosFile> owned(file);
  if (owned->work && !owned->work_host.empty()) dos_work_files::drop(owned->work_host);
  bool closed = owned->stream.close();
  return closed && !owned->entry_not_synced ? 0 : -1;
}

size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* file) {
  machine::note_work();
  if (file == nullptr || size == 0 || count == 0) return 0;
  if (!file->stream.reading()) {
    file->stream.set_error();
    return 0;
  }
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  return file->stream.read(buffer, size * count) / size;
}

int dos_fgetc(DosFile* file) {
  machine::note_work();
  if (file == nullptr) return -1;
  if (!file->stream.reading()) {
    file->stream.set_error();
    return -1;
  }
  return file->stream.read_byte();
}

char* dos_fgets(char* buffer, int size, DosFile* file) {
  machine::note_work();
  if (file == nullptr || buffer == nullptr || size <= 0) return nullptr;
  if (!file->stream.reading()) {
    file->stream.set_error();
    return nullptr;
  }
  return read_line(buffer, size, [file] { return file->stream.read_byte(); });
}

size_t dos_fwrite(const void* buffer, size_t size, size_t count, DosFile* file) {
  machine::note_work();
  if (file == nullptr || size == 0 || count == 0) return 0;
  if (!file->stream.writing()) {
    file->stream.set_error();
    return 0;
  }
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  file->dirty = true;
  return file->stream.write(buffer, size * count) / size;
}

int dos_fputs(const char* text, DosFile* file) {
  if (text == nullptr) return -1;
  size_t length = std::strlen(text);
  if (length == 0) {
    return file != nullptr && file->stream.writing() ? 0 : -1;
  }
  return dos_fwrite(text, 1, length, file) == length ? 0 : -1;
}

int dos_feof(DosFile* file) { return file != nullptr && file->stream.at_eof() ? 1 : 0; }

int dos_ferror(DosFile* file) { return file != nullptr && file->stream.in_error() ? 1 : 0; }

int64_t dos_filelength(DosFile* file) { return file == nullptr ? -1 : file->stream.length(); }

int dos_fflush(DosFile* file) { return file != nullptr && file->stream.flush() ? 0 : -1; }

int dos_fcommit(DosFile* file) {
  if (file == nullptr || !file->stream.commit()) return -1;
  file->dirty = false;
  return 0;
}

int dos_copy_permissions(DosFile* from, DosFile* to) {
  if (from == nullptr || to == nullptr) return -1;
  if (from->host == nullptr || to->host == nullptr) return 0;
  return host::copy_permissions(from->host->descriptor(), to->host->descriptor()) ? 0 : -1;
}
