#include "image_file_backing.h"

#include <cerrno>

#include "dos_drives.h"
#include "volume.h"

namespace dos {

std::unique_ptr<ImageFileBacking> ImageFileBacking::open(const ResolvedPath& path, char kind) {
  std::unique_ptr<ImageFileBacking> backing(new ImageFileBacking);
  backing->volume_ = state().drives[path.drive].image;
  backing->inside_ = path.inside;
  fat::Volume& volume = *backing->volume_;
  std::unique_ptr<fat::File>& file = backing->file_;
  fat::Status status;
  if (kind == 'r') {
    status = volume.open_file(path.inside, false, &file);
  } else {
    status = volume.open_file(path.inside, true, &file);
    if (status == fat::Status::not_found) status = volume.create(path.inside, &file);
    if (status == fat::Status::ok && kind == 'w') status = file->truncate(0);
    if (status == fat::Status::ok && kind == 'a') file->seek(file->length());
  }
  if (status != fat::Status::ok) {
    errno = status == fat::Status::not_found || status == fat::Status::path_not_found ? ENOENT
            : status == fat::Status::write_protected                                 ? EROFS
                                                                                     : EACCES;
    return nullptr;
  }
  return backing;
}

ImageFileBacking::~ImageFileBacking() { close(); }

long long ImageFileBacking::read(void* buffer, size_t count) { return file_->read(buffer, count); }

// A short write is a full disk.
bool ImageFileBacking::write(const void* bytes, size_t count) {
  int64_t put = file_->write(bytes, count);
  return put >= 0 && static_cast<size_t>(put) == count;
}

bool ImageFileBacking::length(int64_t* size) {
  *size = static_cast<int64_t>(file_->length());
  return true;
}

bool ImageFileBacking::commit() { return file_->commit() == fat::Status::ok; }

// The file's FAT and entry follow its data.
bool ImageFileBacking::close() {
  if (!file_) return true;
  bool written = file_->flush() == fat::Status::ok;
  file_.reset();
  return written;
}

bool ImageFileBacking::replace(int drive, const char* target) {
  ResolvedPath to;
  if (!resolve_path(target, NameUse::create, to)) return false;
  if (to.drive != drive || to.parts.empty()) return false;  // DOS renames within a drive
  if (to.inside == inside_) return true;
  if (volume_->replace(inside_, to.inside) != fat::Status::ok) return false;
  inside_ = to.inside;
  return true;
}

}  // namespace dos
