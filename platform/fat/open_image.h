// A volume from the name a user gives for an image drive: a file, with
// ":N" for a partition of its table ("disk.img:2"), opened and locked.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "volume.h"

namespace fat {

// nullptr with *reason ("disk.img: the image is truncated: ...") when the
// name, the file, its lock or its file system cannot be used. Nothing is
// written.
std::unique_ptr<Volume> open_image(const std::string& name, std::string* reason);

// The images open for a run's drives: drives on partitions of one image
// (C: on disk.img:1, D: on disk.img:2) share its one open file and its one
// lock, so the run does not lock itself out; two drives whose file
// systems overlap on the image (one partition named twice) are refused.
class OpenImages {
 public:
  std::unique_ptr<Volume> open(const std::string& name, std::string* reason);

 private:
  struct Image {
    std::string identity;
    std::weak_ptr<BlockDevice> device;
    std::vector<std::pair<uint64_t, uint64_t>> volumes;  // start and end on the image
  };
  std::vector<Image> images_;
};

}  // namespace fat
