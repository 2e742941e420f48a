// The DOS services on an image drive, through the FAT volume library.
// Streams are stdio streams over a fat::File (fopencookie), so the text
// mode, the buffer and the end and error indicators are those of every
// other DOS file. The stream's flushes only move data into the file's
// clusters; its FAT and entry are written at commit and at close.
//
// The drive itself (its names, directories and free space) works on every
// host; a Windows build has no such streams yet, so there a file of an
// image drive does not open.
#include "image_drive.h"

#if !defined(_WIN32)
#include <cerrno>
#include <cstring>
#endif

#include "disk_layout.h"
#include "dos.h"
#include "dos_drives.h"
#include "host_files.h"
#include "open_image.h"
#include "volume.h"

namespace dos {

#if !defined(_WIN32)
struct ImageStream {
  std::shared_ptr<fat::Volume> volume;  // outlives the file
  std::unique_ptr<fat::File> file;
  std::string inside;
};
#endif

namespace {

bool is_regular_file(const std::string& path) { return host::entry_kind(path) == host::EntryKind::regular; }

std::shared_ptr<fat::Volume> volume_of(int drive) { return state().drives[drive].image; }

#if !defined(_WIN32)
ssize_t stream_read(void* cookie, char* buffer, size_t size) {
  auto* stream = static_cast<ImageStream*>(cookie);
  int64_t got = stream->file->read(buffer, size);
  if (got < 0) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(got);
}

// A short write is a full disk: the stream reports it as an error, as a
// host file's stream does.
ssize_t stream_write(void* cookie, const char* buffer, size_t size) {
  auto* stream = static_cast<ImageStream*>(cookie);
  int64_t put = stream->file->write(buffer, size);
  if (put < 0 || static_cast<size_t>(put) < size) {
    errno = put < 0 ? EIO : ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(put);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
  auto* stream = static_cast<ImageStream*>(cookie);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(stream->file->tell())
                                      : static_cast<int64_t>(stream->file->length());
  int64_t position = base + *offset;
  if (position < 0) {
    errno = EINVAL;
    return -1;
  }
  stream->file->seek(static_cast<uint64_t>(position));
  *offset = position;
  return 0;
}

// The file's FAT and entry follow its data, as DOS writes them at close.
int stream_close(void* cookie) {
  std::unique_ptr<ImageStream> stream(static_cast<ImageStream*>(cookie));
  bool written = stream->file->flush() == fat::Status::ok;
  stream->file.reset();
  return written ? 0 : EOF;
}
#endif

std::string inside_path(const std::vector<std::string>& parts) {
  std::string out = "\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

}  // namespace

// A suffix of digits after the file's name counts even when it is no
// partition number, so that open_image can say what is wrong with it.
bool names_image(const char* value) {
  if (is_regular_file(value)) return true;
  std::string text = value;
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  if (text.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
  return is_regular_file(text.substr(0, colon));
}

std::string open_image_drive(const char* variable, const char* value,
                             std::shared_ptr<fat::Volume>* volume) {
  std::string reason;
  std::unique_ptr<fat::Volume> opened = fat::open_image(value, &reason);
  if (!opened)
    return std::string(variable) + " names " + value +
           ", which is not a directory, nor a disk image that can be used: " + reason;
  *volume = std::move(opened);
  return "";
}

void resolve_on_image(fat::Volume& volume, const std::vector<std::string>& names,
                      ResolvedPath& out) {
  out.parts.clear();
  for (const auto& name : names) out.parts.push_back(upper(name));
  out.inside = inside_path(out.parts);
  fat::EntryInfo info;
  out.found = volume.stat(out.inside, &info) == fat::Status::ok;
  out.host.clear();
}

bool image_is_directory(const ResolvedPath& path) {
  fat::EntryInfo info;
  return volume_of(path.drive)->stat(path.inside, &info) == fat::Status::ok && info.is_directory();
}

#if !defined(_WIN32)
FILE* image_fopen(const ResolvedPath& path, char kind, ImageStream** out) {
  auto stream = std::make_unique<ImageStream>();
  stream->volume = volume_of(path.drive);
  stream->inside = path.inside;
  fat::Volume& volume = *stream->volume;
  fat::Status status;
  if (kind == 'r') {
    status = volume.open_file(path.inside, false, &stream->file);
  } else {
    status = volume.open_file(path.inside, true, &stream->file);
    if (status == fat::Status::not_found) status = volume.create(path.inside, &stream->file);
    if (status == fat::Status::ok && kind == 'w') status = stream->file->truncate(0);
    if (status == fat::Status::ok && kind == 'a') stream->file->seek(stream->file->length());
  }
  if (status != fat::Status::ok) {
    errno = status == fat::Status::not_found || status == fat::Status::path_not_found ? ENOENT
            : status == fat::Status::write_protected                                 ? EROFS
                                                                                     : EACCES;
    return nullptr;
  }
  cookie_io_functions_t io{stream_read, stream_write, stream_seek, stream_close};
  FILE* host = fopencookie(stream.get(), kind == 'r' ? "rb" : "wb", io);
  if (host == nullptr) return nullptr;
  *out = stream.release();
  return host;
}

int64_t image_length(ImageStream* stream) { return static_cast<int64_t>(stream->file->length()); }

int image_commit(ImageStream* stream) { return stream->file->commit() == fat::Status::ok ? 0 : -1; }

int image_replace(ImageStream* stream, int drive, const char* target) {
  ResolvedPath to;
  if (!resolve_path(target, NameUse::create, to)) return -1;
  if (to.drive != drive || to.parts.empty()) return -1;  // DOS renames within a drive
  if (to.inside == stream->inside) return 0;
  if (stream->volume->replace(stream->inside, to.inside) != fat::Status::ok) return -1;
  stream->inside = to.inside;
  return 0;
}
#else
struct ImageStream {};
FILE* image_fopen(const ResolvedPath&, char, ImageStream**) { return nullptr; }
int64_t image_length(ImageStream*) { return -1; }
int image_commit(ImageStream*) { return -1; }
int image_replace(ImageStream*, int, const char*) { return -1; }
#endif

int image_remove(const ResolvedPath& path) {
  return volume_of(path.drive)->remove(path.inside) == fat::Status::ok ? 0 : -1;
}

int image_rename(const ResolvedPath& from, const ResolvedPath& to) {
  return volume_of(from.drive)->rename(from.inside, to.inside) == fat::Status::ok ? 0 : -1;
}

int image_mkdir(const ResolvedPath& path) {
  return volume_of(path.drive)->make_directory(path.inside) == fat::Status::ok ? 0 : -1;
}

// The FAT's own units where DOS can count them: sectors of 512 bytes and
// at most 65535 clusters; a larger volume (FAT32) is counted in clusters
// of up to 64 sectors and at most 65535 of them, as DOS reports it.
void image_disk_free(fat::Volume& volume, DosDiskFree* result) {
  constexpr uint64_t sector = 512;
  constexpr uint64_t max_clusters = 65535;
  fat::SpaceInfo space = volume.free_space();
  uint64_t cluster_bytes = static_cast<uint64_t>(space.bytes_per_sector) * space.sectors_per_cluster;
  uint64_t total = space.total_clusters * cluster_bytes;
  uint64_t free = space.free_clusters * cluster_bytes;
  uint64_t sectors = cluster_bytes / sector;
  if (sectors == 0) sectors = 1;
  while (sectors < 64 && total / (sector * sectors) > max_clusters) sectors *= 2;
  auto clusters = [&](uint64_t bytes) {
    uint64_t count = bytes / (sector * sectors);
    return static_cast<unsigned>(count > max_clusters ? max_clusters : count);
  };
  result->bytes_per_sector = static_cast<unsigned>(sector);
  result->sectors_per_cluster = static_cast<unsigned>(sectors);
  result->available_clusters = clusters(free);
  result->total_clusters = clusters(total);
}

}  // namespace dos
