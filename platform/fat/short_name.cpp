#include "short_name.h"

#include <cstring>

namespace fat {
namespace {

bool allowed(unsigned char c) {
  if (c >= 0x80) return true;  // code page characters
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

}  // namespace

bool make_short_name(std::string_view name, ShortName* out) {
  out->fill(' ');
  if (name == "." || name == "..") {
    for (size_t i = 0; i < name.size(); ++i) (*out)[i] = '.';
    return true;
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // "NAME." is NAME, as DOS reads it.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  auto put = [](std::string_view part, uint8_t* to) {
    for (size_t i = 0; i < part.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(part[i]);
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      if (!allowed(c)) return false;
      to[i] = c;
    }
    return true;
  };
  if (!put(base, out->data()) || !put(ext, out->data() + 8)) return false;
  if ((*out)[0] == 0xE5) (*out)[0] = 0x05;  // 0xE5 first marks a deleted entry
  return true;
}

std::string display_name(const ShortName& name) {
  std::string text;
  for (size_t i = 0; i < 8 && name[i] != ' '; ++i) text += static_cast<char>(i == 0 && name[i] == 0x05 ? 0xE5 : name[i]);
  if (name[8] != ' ') {
    text += '.';
    for (size_t i = 8; i < 11 && name[i] != ' '; ++i) text += static_cast<char>(name[i]);
  }
  return text;
}

uint8_t short_name_checksum(const ShortName& name) {
  uint8_t sum = 0;
  for (uint8_t c : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  return sum;
}

}  // namespace fat
