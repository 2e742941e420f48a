// What a DOS file's stream reads from and writes to: a host file, or a
// file inside a FAT image. The stream (buffered_file.h) does the
// buffering, text mode and indicators alike for both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class FileBacking {
 public:
  virtual ~FileBacking() = default;
  // Up to count bytes; the count read, 0 at the end, -1 on an error.
  virtual long long read(void* buffer, size_t count) = 0;
  // All of the bytes; false on an error or a full disk.
  virtual bool write(const void* bytes, size_t count) = 0;
  virtual bool length(int64_t* size) = 0;
  // What was written reaches the disk (the host's sync; on an image the
  // file's FAT and entry, then the image's sync).
  virtual bool commit() = 0;
  // Ends the file's use; false when what it still had to write failed.
  virtual bool close() = 0;
  // Every byte handed to write() is in the file (a backing that writes
  // behind the program waits for it); false when a write failed.
  virtual bool drain() { return true; }
};

// A host file's open descriptor, which the backing then owns.
class HostFileBacking : public FileBacking {
 public:
  explicit HostFileBacking(int fd) : fd_(fd) {}
  ~HostFileBacking() override;
  long long read(void* buffer, size_t count) override;
  bool write(const void* bytes, size_t count) override;
  bool length(int64_t* size) override;
  bool commit() override;
  bool close() override;
  int descriptor() const { return fd_; }

 private:
  int fd_;
};
