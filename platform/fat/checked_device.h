// One volume's view of its image, which another program may change while
// the volume works in it (mtools takes no lock): before the volume's first
// write the check says whether the image still holds what the volume read
// (its FAT, which the volume keeps in memory), and once it has said no,
// every write fails, so nothing is built on a stale FAT. Reads go through.
#pragma once
#include <functional>
#include <memory>
#include <utility>

#include "block_device.h"

namespace fat {

class CheckedDevice : public BlockDevice {
 public:
  CheckedDevice(std::shared_ptr<BlockDevice> device, std::function<bool(BlockDevice&)> check)
      : device_(std::move(device)), check_(std::move(check)) {}

  bool read(uint64_t offset, void* buffer, size_t size) override { return device_->read(offset, buffer, size); }
  bool write(uint64_t offset, const void* buffer, size_t size) override {
    if (!checked_) {
      checked_ = true;
      intact_ = check_(*device_);
    }
    return intact_ && device_->write(offset, buffer, size);
  }
  bool sync() override { return device_->sync(); }
  uint64_t size() const override { return device_->size(); }
  bool read_only() const override { return device_->read_only(); }

 private:
  std::shared_ptr<BlockDevice> device_;
  std::function<bool(BlockDevice&)> check_;
  bool checked_ = false;
  bool intact_ = false;
};

}  // namespace fat
