#include "utf8.h"

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool next_utf8(std::string_view text, size_t& i, char32_t& cp) {
  if (i >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[i]);
  char32_t value;
  size_t more;
  if (lead < 0x80) {
    value = lead, more = 0;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    value = lead & 0x1F, more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    value = lead & 0x0F, more = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    value = lead & 0x07, more = 3;
  } else {
    return false;
  }
  if (text.size() - i - 1 < more) return false;
  for (size_t k = 1; k <= more; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t smallest_value[] = {0, 0x80, 0x800, 0x10000};
  if (value < smallest_value[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  cp = value;
  i += 1 + more;
  return true;
}

bool decode_utf8(std::string_view text, std::u32string& out) {
  size_t i = 0;
  char32_t cp;
  while (i < text.size()) {
    if (!next_utf8(text, i, cp)) return false;
    out.push_back(cp);
  }
  return true;
}
