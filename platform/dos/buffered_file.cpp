#include "buffered_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Programs read and write in small blocks (2 KiB for the patch, 512 bytes
// for the installer's copy, less for records); the disk sees reads and
// writes of this size instead. Larger buffers measured slower: this one
// stays in the processor's cache between the two copies of every byte.
constexpr size_t buffer_size = 64 * 1024;
}  // namespace

BufferedFile::BufferedFile(std::unique_ptr<FileBacking> backing, char kind, bool binary)
    : backing_(std::move(backing)), text_(!binary), reading_(kind == 'r') {
  storage_.reset(new (std::nothrow) char[buffer_size]);
  if (storage_) {
    buffer_ = storage_.get();
    capacity_ = buffer_size;
  }
}

// The end is kept once met, as the C runtime keeps its end indicator.
bool BufferedFile::refill() {
  if (at_end_) return false;
  long long got = backing_->read(buffer_, capacity_);
  if (got <= 0) {
    if (got < 0) error_ = true;
    else at_end_ = true;
    return false;
  }
  start_ = 0;
  end_ = static_cast<size_t>(got);
  return true;
}

size_t BufferedFile::read(void* buffer, size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  if (text_) {
    for (int c; got < count && (c = read_byte()) >= 0;) bytes[got++] = static_cast<unsigned char>(c);
    return got;
  }
  while (got < count) {
    if (start_ < end_) {
      size_t n = std::min(end_ - start_, count - got);
      std::memcpy(bytes + got, buffer_ + start_, n);
      start_ += n;
      got += n;
    } else if (count - got >= capacity_) {
      if (at_end_) break;
      long long n = backing_->read(bytes + got, count - got);
      if (n <= 0) {
        if (n < 0) error_ = true;
        else at_end_ = true;
        break;
      }
      got += static_cast<size_t>(n);
    } else if (!refill()) {
      break;
    }
  }
  return got;
}

bool BufferedFile::write_buffer() {
  if (used_ == 0) return true;
  bool written = backing_->write(buffer_, used_);
  used_ = 0;
  if (!written) error_ = true;
  return written;
}

size_t BufferedFile::write(const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (!text_ && count >= capacity_) {
    // Passing a block this large through the buffer would copy every
    // byte once more for nothing.
    if (!write_buffer()) return 0;
    if (!backing_->write(bytes, count)) {
      error_ = true;
      return 0;
    }
    return count;
  }
  size_t done = 0;
  size_t buffered = 0;  // of those, the ones still in the buffer
  const size_t room_needed = text_ ? 2 : 1;  // a line end takes two
  while (done < count) {
    if (capacity_ - used_ < room_needed) {
      if (!write_buffer()) return done - buffered;
      buffered = 0;
    }
    if (text_) {
      while (done < count && capacity_ - used_ >= 2) {
        char c = static_cast<char>(bytes[done++]);
        if (c == '\n') buffer_[used_++] = '\r';
        buffer_[used_++] = c;
        ++buffered;
      }
    } else {
      size_t n = std::min(count - done, capacity_ - used_);
      std::memcpy(buffer_ + used_, bytes + done, n);
      used_ += n;
      done += n;
      buffered += n;
    }
  }
  return done;
}

bool BufferedFile::flush() {
  if (reading_) return true;
  bool written = write_buffer() && backing_->drain();
  if (!written) error_ = true;
  return written && !lost_writes();
}

bool BufferedFile::commit() {
  bool committed = write_buffer() && backing_->commit();
  if (!committed || lost_writes()) {
    error_ = true;
    return false;
  }
  return true;
}

bool BufferedFile::close() {
  bool lost = lost_writes();
  bool written = reading_ || write_buffer();
  bool closed = backing_->close();
  return written && closed && !lost;
}

int64_t BufferedFile::length() {
  if (writing() && !write_buffer()) return -1;
  int64_t size = 0;
  return backing_->length(&size) ? size : -1;
}
