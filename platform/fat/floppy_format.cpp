#include "floppy_format.h"

#include <cstring>
#include <vector>

#include "block_device.h"
#include "byte_order.h"

namespace fat {

bool format_floppy_1440(BlockDevice& device, uint32_t serial) {
  if (device.size() != floppy_1440_bytes || device.read_only()) return false;
  std::vector<uint8_t> image(floppy_1440_bytes, 0);
  uint8_t* boot = image.data();
  const uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(boot, jump, sizeof jump);
  std::memcpy(boot + 3, "SELMASK ", 8);
  put_le16(boot + 11, 512);  // bytes per sector
  boot[13] = 1;              // sectors per cluster
  put_le16(boot + 14, 1);    // reserved sectors
  boot[16] = 2;              // FATs
  put_le16(boot + 17, 224);  // root entries
  put_le16(boot + 19, 2880);
  boot[21] = 0xF0;  // media: 3.5" high density
  put_le16(boot + 22, 9);
  put_le16(boot + 24, 18);
  put_le16(boot + 26, 2);
  boot[38] = 0x29;  // the extended fields below are present
  put_le32(boot + 39, serial);
  std::memcpy(boot + 43, "NO NAME    ", 11);
  std::memcpy(boot + 54, "FAT12   ", 8);
  // Booting it stops the machine quietly: cli, hlt, and jump back to hlt.
  const uint8_t halt[] = {0xFA, 0xF4, 0xEB, 0xFD};
  std::memcpy(boot + 62, halt, sizeof halt);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  for (int copy = 0; copy < 2; ++copy) {
    uint8_t* fat = image.data() + 512 * (1 + 9 * copy);
    fat[0] = 0xF0;  // the media byte, then the end mark of cluster 1
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return device.write(0, image.data(), image.size()) && device.sync();
}

}  // namespace fat
