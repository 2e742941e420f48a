#include "terminal_keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "cp437.h"
#include "keys.h"

namespace {

constexpr uint16_t kShiftTab = 0x0F00;
constexpr uint16_t kPageUp = 0x4900;
constexpr uint16_t kPageDown = 0x5100;

bool is_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A key curses decoded; 0 when the PC keyboard has no such key.
uint16_t bios_code_for_key(uint32_t code) {
  if (code >= static_cast<uint32_t>(KEY_F(1)) && code <= static_cast<uint32_t>(KEY_F(10)))
    return key::function_key(static_cast<int>(code - KEY_F(0)));
  switch (code) {
    case KEY_HOME: return key::home;
    case KEY_END: return key::end;
    case KEY_LEFT: return key::left;
    case KEY_RIGHT: return key::right;
    case KEY_UP: return key::up;
    case KEY_DOWN: return key::down;
    case KEY_IC: return key::ins;
    case KEY_DC: return key::del;
    case KEY_BACKSPACE: return key::backspace;
    case KEY_ENTER: return key::enter;
    case KEY_BTAB: return kShiftTab;
    case KEY_PPAGE: return kPageUp;
    case KEY_NPAGE: return kPageDown;
    default: return 0;
  }
}

// A character typed; 0 when it gives no key.
uint16_t bios_code_for_char(uint32_t c) {
  switch (c) {
    case 8:
    case 127: return key::backspace;
    case 9: return key::tab;
    case 10:
    case 13: return key::enter;
    case 27: return key::esc;
    default: break;
  }
  if (c >= 1 && c <= 26) return key::ctrl_letter(static_cast<char>('A' + c - 1));
  if (c >= 0x20 && c < 0x7F) return key::for_char(static_cast<unsigned char>(c));
  if (c >= 0x80) {
    uint8_t byte = unicode_to_cp437(static_cast<char32_t>(c));
    if (byte >= 0x80) return key::for_char(byte);
  }
  return 0;
}

}  // namespace

void decode_terminal_input(const std::vector<TerminalInput>& burst, std::vector<uint16_t>& keys) {
  for (size_t i = 0; i < burst.size(); ++i) {
    const TerminalInput& in = burst[i];
    uint16_t code;
    if (in.is_key_code) {
      code = bios_code_for_key(in.value);
    } else if (in.value == 27 && i + 1 < burst.size() && !burst[i + 1].is_key_code &&
               is_letter(burst[i + 1].value)) {
      code = key::alt_letter(static_cast<char>(burst[++i].value));
    } else {
      code = bios_code_for_char(in.value);
    }
    if (code != 0) keys.push_back(code);
  }
}
