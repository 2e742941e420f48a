// Finds the FAT volume inside an image: the whole image (floppies,
// "superfloppy" disks), the first FAT partition of an MBR partition table
// or a chosen primary partition, inside a raw image or a fixed VHD (whose
// 512-byte footer at the end is never part of the disk).
#pragma once
#include <cstdint>
#include <string>

#include "geometry.h"

namespace fat {

class BlockDevice;

// partition: 0 for the whole disk or else the first FAT partition; 1..4 a
// primary partition of the table.
bool locate_volume(BlockDevice& device, unsigned partition, Geometry* geometry, std::string* reason);

// "disk.img:2" names partition 2 of disk.img; without a suffix of digits
// the whole text is the file and the partition is 0. False when the
// partition number is out of range.
bool split_image_name(const std::string& text, std::string* path, unsigned* partition);

}  // namespace fat
