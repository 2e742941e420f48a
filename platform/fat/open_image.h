// A volume from the name a user gives for an image drive: a file, with
// ":N" for a partition of its table ("disk.img:2"), opened and locked.
#pragma once
#include <memory>
#include <string>

#include "volume.h"

namespace fat {

// nullptr with *reason ("disk.img: the image is truncated: ...") when the
// name, the file, its lock or its file system cannot be used. Nothing is
// written.
std::unique_ptr<Volume> open_image(const std::string& name, std::string* reason);

}  // namespace fat
