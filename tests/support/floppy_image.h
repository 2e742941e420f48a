// FAT images without mkfs.fat or mtools, for the tests that run on every
// host: a 1.44 MB floppy laid out by the layer's own writer, files put in
// and read back through the volume library.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "floppy_format.h"
#include "image_file.h"
#include "support/files.h"
#include "volume.h"

namespace test_support {

// The image opened and locked as a DOS drive opens it; nullptr when the
// file, its lock or its file system cannot be used.
inline std::unique_ptr<fat::Volume> open_volume(const fs::path& image, std::string* reason) {
  std::u8string name = image.u8string();
  auto device = fat::open_image_file(std::string(name.begin(), name.end()), reason);
  if (!device) return nullptr;
  return fat::Volume::open(std::move(device), 0, reason);
}

// A file of the volume ("DIR\\NAME.EXT"), its directories made first.
inline ::testing::AssertionResult put_file(fat::Volume& volume, const std::string& dos_path,
                                           const std::string& bytes) {
  for (size_t slash = dos_path.find('\\'); slash != std::string::npos; slash = dos_path.find('\\', slash + 1)) {
    fat::Status made = volume.make_directory(dos_path.substr(0, slash));
    if (made != fat::Status::ok && made != fat::Status::exists)
      return ::testing::AssertionFailure() << dos_path << ": " << fat::describe(made);
  }
  std::unique_ptr<fat::File> file;
  fat::Status status = volume.create(dos_path, &file);
  if (status == fat::Status::ok &&
      file->write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
    status = fat::Status::disk_full;
  if (status == fat::Status::ok) status = file->commit();
  if (status != fat::Status::ok) return ::testing::AssertionFailure() << dos_path << ": " << fat::describe(status);
  return ::testing::AssertionSuccess();
}

// A fresh floppy image holding the files (DOS path to bytes).
inline ::testing::AssertionResult make_floppy(const fs::path& image,
                                              const std::map<std::string, std::string>& files = {}) {
  if (!write_file(image, std::string(fat::floppy_1440_bytes, '\0')))
    return ::testing::AssertionFailure() << "cannot write " << image;
  std::string reason;
  std::u8string name = image.u8string();
  auto device = fat::open_image_file(std::string(name.begin(), name.end()), &reason);
  if (!device) return ::testing::AssertionFailure() << reason;
  if (!fat::format_floppy_1440(*device, 0x5E1A)) return ::testing::AssertionFailure() << "format failed";
  auto volume = fat::Volume::open(std::move(device), 0, &reason);
  if (!volume) return ::testing::AssertionFailure() << reason;
  for (const auto& [path, bytes] : files) {
    ::testing::AssertionResult put = put_file(*volume, path, bytes);
    if (!put) return put;
  }
  return ::testing::AssertionSuccess();
}

// A whole file of the image; "<...>" saying why when it cannot be read.
inline std::string file_on(const fs::path& image, const std::string& dos_path) {
  std::string reason;
  auto volume = open_volume(image, &reason);
  if (!volume) return "<" + reason + ">";
  std::unique_ptr<fat::File> file;
  fat::Status status = volume->open_file(dos_path, false, &file);
  if (status != fat::Status::ok) return "<" + std::string(fat::describe(status)) + ">";
  std::string bytes(file->length(), '\0');
  if (file->read(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) return "<read error>";
  return bytes;
}

}  // namespace test_support

namespace test_support {

// A file made read-only for as long as the object lives, the way each
// host has: the read-only attribute on Windows; on POSIX, where root
// writes any file whatever its bits, a read-only bind mount of it (undone
// with the scratch directory). ok() is false where neither can be had.
class ReadOnlyFile {
 public:
  ReadOnlyFile(ScratchDir& scratch, const fs::path& file) : file_(file) {
#ifdef _WIN32
    (void)scratch;
    ok_ = SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
#else
    ok_ = scratch.bind_read_only(file);
#endif
  }
  ~ReadOnlyFile() {
#ifdef _WIN32
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool ok() const { return ok_; }

 private:
  fs::path file_;
  bool ok_ = false;
};

}  // namespace test_support
