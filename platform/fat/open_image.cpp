#include "open_image.h"

#include "disk_layout.h"
#include "image_file.h"

namespace fat {

std::unique_ptr<Volume> open_image(const std::string& name, std::string* reason) {
  return OpenImages().open(name, reason);
}

std::unique_ptr<Volume> OpenImages::open(const std::string& name, std::string* reason) {
  std::string path;
  unsigned partition = 0;
  if (!split_image_name(name, &path, &partition)) {
    *reason = name + ": a partition is named by a number from 1 to 4";
    return nullptr;
  }
  std::string identity = image_file_identity(path);
  Image* image = nullptr;
  for (Image& open : images_)
    if (!identity.empty() && open.identity == identity && !open.device.expired()) image = &open;
  std::shared_ptr<BlockDevice> device = image ? image->device.lock() : nullptr;
  if (!device) {
    device = open_image_file(path, reason);
    if (!device) return nullptr;
  }
  std::string why;
  auto volume = Volume::open(device, partition, &why);
  if (!volume) {
    *reason = path + ": " + why;
    return nullptr;
  }
  const Geometry& g = volume->geometry();
  uint64_t start = g.volume_offset, end = g.volume_offset + uint64_t{g.total_sectors} * g.bytes_per_sector;
  if (image) {
    for (const auto& [other_start, other_end] : image->volumes)
      if (start < other_end && other_start < end) {
        *reason = path + ": " + (partition ? "partition " + std::to_string(partition) : std::string("its file system")) +
                  " overlaps the file system of another drive on the same image";
        return nullptr;
      }
  } else {
    images_.push_back({identity, device, {}});
    image = &images_.back();
  }
  image->volumes.emplace_back(start, end);
  return volume;
}

}  // namespace fat
