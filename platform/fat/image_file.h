// The image file under a volume, opened and locked by the host's own
// calls: PosixImageFile or WindowsImageFile, whichever this build has.
#pragma once
#include <memory>
#include <string>

#include "block_device.h"

namespace fat {

// nullptr with *reason ("disk.img: the image is in use by another program
// (it is locked)") when the file cannot be opened or is locked. A file
// that cannot be written opens read-only, a write-protected device.
std::unique_ptr<BlockDevice> open_image_file(const std::string& path, std::string* reason);

// What tells the file at path from every other file of the host (its
// device and inode, or its volume and file index), whatever name reaches
// it; empty when it cannot be asked.
std::string image_file_identity(const std::string& path);

}  // namespace fat
