// A file inside a FAT image as the backing of a DOS file's stream. Its
// writes only move data into the file's clusters; the FAT and the entry
// follow at commit and at close, as DOS writes them.
#pragma once
#include <memory>
#include <string>

#include "file_backing.h"

namespace fat {
class File;
class Volume;
}  // namespace fat

namespace dos {

struct ResolvedPath;

class ImageFileBacking : public FileBacking {
 public:
  // kind 'r' reads an existing file, 'w' creates or empties one, 'a'
  // appends. nullptr with errno set on failure (not found, a directory,
  // a write-protected drive, a read-only file).
  static std::unique_ptr<ImageFileBacking> open(const ResolvedPath& path, char kind);
  ~ImageFileBacking() override;

  long long read(void* buffer, size_t count) override;
  bool write(const void* bytes, size_t count) override;
  bool length(int64_t* size) override;
  bool commit() override;
  bool close() override;
  // Whether the file is the one at that path inside the volume.
  bool is_at(const std::string& inside) const { return inside == inside_; }
  // The committed file takes the name target (a DOS path on its drive).
  bool replace(int drive, const char* target);

 private:
  ImageFileBacking() = default;
  std::shared_ptr<fat::Volume> volume_;  // outlives the file
  std::unique_ptr<fat::File> file_;
  std::string inside_;
};

}  // namespace dos
