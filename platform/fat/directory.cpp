#include "directory.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "byte_order.h"

namespace fat {

DirEntry decode_entry(const uint8_t* slot) {
  DirEntry e;
  std::copy(slot, slot + 11, e.name.begin());
  e.attributes = slot[11];
  e.first_cluster = (static_cast<uint32_t>(le16(slot + 20)) << 16) | le16(slot + 26);
  e.time = le16(slot + 22);
  e.date = le16(slot + 24);
  e.size = le32(slot + 28);
  return e;
}

void encode_entry(const DirEntry& e, uint8_t* slot) {
  std::copy(e.name.begin(), e.name.end(), slot);
  slot[11] = e.attributes;
  put_le16(slot + 20, e.first_cluster >> 16);
  put_le16(slot + 22, e.time);
  put_le16(slot + 24, e.date);
  put_le16(slot + 26, e.first_cluster & 0xFFFF);
  put_le32(slot + 28, e.size);
}

void stamp_creation(uint8_t* slot) {
  slot[13] = 0;  // hundredths past the two-second step of the time
  std::copy(slot + 22, slot + 26, slot + 14);  // creation time, then date
  std::copy(slot + 24, slot + 26, slot + 18);  // last access: the date alone
}

bool names_file(const uint8_t* slot) {
  return slot[0] != slot_end && slot[0] != slot_deleted && (slot[11] & attr_long_name) != attr_long_name &&
         !(slot[11] & attr_volume_label);
}

size_t Directory::find(const ShortName& name) const {
  for (size_t i = 0; i < slots(); ++i) {
    const uint8_t* s = slot(i);
    if (s[0] == slot_end) break;
    if (!names_file(s)) continue;
    bool same = true;
    for (size_t k = 0; k < 11 && same; ++k) {
      uint8_t c = s[k];
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
      same = c == name[k];
    }
    if (same) return i;
  }
  return npos;
}

std::vector<size_t> Directory::long_name_slots(size_t index) const {
  ShortName name;
  std::copy(slot(index), slot(index) + 11, name.begin());
  uint8_t sum = short_name_checksum(name);
  std::vector<size_t> found;
  for (size_t i = index; i > 0; --i) {
    const uint8_t* s = slot(i - 1);
    if (s[0] == slot_deleted || s[11] != attr_long_name || s[13] != sum) break;
    found.push_back(i - 1);
    if (s[0] & 0x40) break;  // the last part of the name is stored first
  }
  std::reverse(found.begin(), found.end());
  return found;
}

size_t Directory::free_slot() const {
  for (size_t i = 0; i < slots(); ++i)
    if (slot(i)[0] == slot_end || slot(i)[0] == slot_deleted) return i;
  return npos;
}

void dos_now(uint16_t* date, uint16_t* time) {
  std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  if (t == nullptr || t->tm_year < 80) {
    *date = (1 << 5) | 1;  // 1 January 1980, the first day DOS can store
    *time = 0;
    return;
  }
  int year = std::min(t->tm_year - 80, 127);
  *date = static_cast<uint16_t>((year << 9) | ((t->tm_mon + 1) << 5) | t->tm_mday);
  *time = static_cast<uint16_t>((t->tm_hour << 11) | (t->tm_min << 5) | (t->tm_sec / 2));
}

}  // namespace fat
