// What every handle on one file shares: where its entry lies, the entry
// as it will be written, and its cluster chain.
#pragma once
#include <cstdint>
#include <vector>

#include "directory.h"

namespace fat {

struct OpenFile {
  uint64_t slot_offset = 0;
  DirEntry entry;
  std::vector<uint32_t> chain;
  bool entry_dirty = false;
  bool damaged = false;  // the chain is broken: no reads, no writes
  bool gone = false;     // deleted or replaced while open
};

}  // namespace fat
