// An image file on a Windows host as a block device, locked for as long
// as it is open: LockFileEx on the whole file, exclusive when the file
// could be opened for writing, else shared. The file is opened sharing
// reading and writing, so another run's open succeeds and its lock is
// what refuses it, with the same words as on POSIX. The first write
// finds the file as it was opened (its size, last-write and change
// times), or it and every later write fail: a program that writes past
// the lock (one of the host under wine) has changed the image.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "block_device.h"

namespace fat {

class WindowsImageFile : public BlockDevice {
 public:
  // nullptr with *reason set when the file cannot be opened or is locked.
  // A file that cannot be written (the read-only attribute, a
  // write-protected medium) opens read-only.
  static std::unique_ptr<WindowsImageFile> open(const std::string& path, std::string* reason);
  ~WindowsImageFile() override;

  bool read(uint64_t offset, void* buffer, size_t size) override;
  bool write(uint64_t offset, const void* buffer, size_t size) override;
  bool sync() override;
  uint64_t size() const override { return size_; }
  bool read_only() const override { return read_only_; }

 private:
  // The size and the times by which a change is seen.
  struct Stamp {
    uint64_t size = 0;
    LONGLONG written = 0;
    LONGLONG changed = 0;
    bool operator==(const Stamp&) const = default;
  };
  static bool stamp_of(HANDLE handle, Stamp* stamp);
  WindowsImageFile(HANDLE handle, const Stamp& opened, bool read_only)
      : handle_(handle), size_(opened.size), opened_(opened), read_only_(read_only) {}
  bool unchanged_since_open();
  HANDLE handle_;
  uint64_t size_;
  Stamp opened_;
  bool read_only_;
  bool written_ = false;  // since the last sync
  bool checked_ = false;  // by the first write
  bool unchanged_ = false;
};

}  // namespace fat
