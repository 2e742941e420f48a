// The stream of an open DOS file: its buffer, text mode (CR LF line ends,
// Ctrl-Z as the end of text) and the end and error indicators, over a
// host file or a file inside a FAT image alike.
//
// Reads and writes as large as the buffer pass it by: the patch's
// megabyte pieces go to the disk as they are, and a program's small blocks
// meet the disk as one read or write per buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "file_backing.h"

class BufferedFile {
 public:
  // kind: 'r' reads, 'w' and 'a' write.
  BufferedFile(std::unique_ptr<FileBacking> backing, char kind, bool binary);
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  bool reading() const { return reading_; }
  bool writing() const { return !reading_; }
  bool at_eof() const { return at_end_ || ctrl_z_; }
  bool in_error() const { return error_; }
  // Once a write to the file has failed, the bytes of the failed write are
  // lost: its flush, commit and close go on reporting the failure.
  bool lost_writes() const { return writing() && error_; }
  void set_error() { error_ = true; }

  // The bytes read (after text mode's translation), short at the end or
  // on an error.
  size_t read(void* buffer, size_t count);
  // One byte as the program sees it, or -1 at the end or on an error.
  int read_byte() {
    for (;;) {
      if (ctrl_z_) return -1;
      if (start_ == end_ && !refill()) return -1;
      unsigned char c = static_cast<unsigned char>(buffer_[start_++]);
      if (text_ && c == '\r') continue;
      if (text_ && c == 26) {
        ctrl_z_ = true;
        return -1;
      }
      return c;
    }
  }
  // How many of the bytes were taken (before text mode's CR LF); bytes in
  // a buffer whose write failed are not counted.
  size_t write(const void* bytes, size_t count);

  // The buffer's bytes into the file; false when that fails now or a
  // write failed before.
  bool flush();
  bool commit();
  // Flushes and ends the backing's use.
  bool close();
  // The file's length, what the buffer holds included; -1 on failure.
  int64_t length();

  FileBacking& backing() { return *backing_; }

 private:
  bool refill();
  bool write_buffer();

  std::unique_ptr<FileBacking> backing_;
  std::unique_ptr<char[]> storage_;
  char fallback_[512];  // when the buffer cannot be had
  char* buffer_ = fallback_;
  size_t capacity_ = sizeof fallback_;
  size_t start_ = 0, end_ = 0;  // the bytes read and not yet taken
  size_t used_ = 0;             // the bytes to write
  bool text_;
  bool reading_;
  bool at_end_ = false;
  bool ctrl_z_ = false;
  bool error_ = false;
};
