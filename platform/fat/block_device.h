// The storage under a FAT volume: bytes at offsets of an image file (or of
// memory in tests and the fuzzer). Everything above it is host-independent.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fat {

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  // Whole transfers only: false when not every byte could be moved.
  virtual bool read(uint64_t offset, void* buffer, size_t size) = 0;
  virtual bool write(uint64_t offset, const void* buffer, size_t size) = 0;
  // Everything written so far reaches the medium before this returns.
  virtual bool sync() = 0;
  virtual uint64_t size() const = 0;
  virtual bool read_only() const = 0;
};

}  // namespace fat
