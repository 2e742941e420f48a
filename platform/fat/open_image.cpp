#include "open_image.h"

#include "disk_layout.h"
#include "image_file.h"

namespace fat {

std::unique_ptr<Volume> open_image(const std::string& name, std::string* reason) {
  std::string path;
  unsigned partition = 0;
  if (!split_image_name(name, &path, &partition)) {
    *reason = name + ": a partition is named by a number from 1 to 4";
    return nullptr;
  }
  auto device = open_image_file(path, reason);
  if (!device) return nullptr;
  std::string why;
  auto volume = Volume::open(std::move(device), partition, &why);
  if (!volume) *reason = path + ": " + why;
  return volume;
}

}  // namespace fat
