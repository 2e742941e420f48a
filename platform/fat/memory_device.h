// A block device held in memory: the fuzzer's images and tests that need
// no file.
#pragma once
#include <cstring>
#include <vector>

#include "block_device.h"

namespace fat {

class MemoryDevice : public BlockDevice {
 public:
  explicit MemoryDevice(std::vector<uint8_t> bytes, bool read_only = false)
      : bytes_(std::move(bytes)), read_only_(read_only) {}

  bool read(uint64_t offset, void* buffer, size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size != 0) std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
  }
  bool write(uint64_t offset, const void* buffer, size_t size) override {
    if (read_only_ || offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size != 0) std::memcpy(bytes_.data() + offset, buffer, size);
    ++writes_;
    return true;
  }
  bool sync() override { return true; }
  uint64_t size() const override { return bytes_.size(); }
  bool read_only() const override { return read_only_; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  unsigned writes() const { return writes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool read_only_;
  unsigned writes_ = 0;
};

}  // namespace fat
