// Lays out an empty FAT12 file system on a 1.44 MB floppy image: 2880
// sectors of 512 bytes, 18 a track, two heads, 224 root entries, two FATs
// of nine sectors, one sector a cluster, as DOS formats such a disk.
#pragma once
#include <cstdint>

namespace fat {

class BlockDevice;

constexpr uint64_t floppy_1440_bytes = 2880 * 512;

// The device must hold exactly floppy_1440_bytes; false when it does not
// or a write fails.
bool format_floppy_1440(BlockDevice& device, uint32_t serial);

}  // namespace fat
