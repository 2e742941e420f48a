#include "keys.h"

#include <cctype>

namespace key {
namespace {
// Scan codes of the US keyboard, by the character the unshifted or
// shifted key gives.
uint8_t scan_of(unsigned char c) {
  static const char* const key_rows[] = {
      "1234567890-=",  // 02h..0Dh
      "qwertyuiop[]",  // 10h..1Bh
      "asdfghjkl;'`",  // 1Eh..29h
      "\\zxcvbnm,./",  // 2Bh..35h
  };
  static const char* const shifted_key_rows[] = {
      "!@#$%^&*()_+",
      "QWERTYUIOP{}",
      "ASDFGHJKL:\"~",
      "|ZXCVBNM<>?",
  };
  static const uint8_t first_scan_codes[] = {0x02, 0x10, 0x1E, 0x2B};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; key_rows[r][i]; ++i) {
      if (key_rows[r][i] == c || shifted_key_rows[r][i] == c) return first_scan_codes[r] + i;
    }
  }
  switch (c) {
    case ' ': return 0x39;
    case 27: return 0x01;
    case 13: case 10: return 0x1C;
    case 9: return 0x0F;
    case 8: return 0x0E;
  }
  return 0;
}
}  // namespace

uint8_t letter_scan(char letter) {
  return std::isalpha(static_cast<unsigned char>(letter)) ? scan_of(letter) : 0;
}

uint16_t for_char(unsigned char c) {
  if (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 10 && c != 13)
    return ctrl_letter(static_cast<char>('A' + c - 1));
  return static_cast<uint16_t>(scan_of(c) << 8 | c);
}

uint16_t alt_letter(char letter) { return static_cast<uint16_t>(letter_scan(letter) << 8); }

uint16_t ctrl_letter(char letter) {
  int index = std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1;
  return static_cast<uint16_t>(letter_scan(letter) << 8 | index);
}

uint16_t function_key(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }
}  // namespace key
