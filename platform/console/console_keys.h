// Key events of the Windows console as BIOS key codes. The console reports
// the PC's own virtual keys and scan codes, so most keys map straight;
// the character typed (UTF-16) becomes its code page 437 byte.
#pragma once
#include <cstdint>

struct ConsoleKey {
  bool down = true;
  uint16_t virtual_key = 0;  // VK_...
  uint16_t scan_code = 0;    // the PC's, or 0 where the console gives none
  char32_t character = 0;    // what the key typed, 0 for none
  uint32_t modifiers = 0;    // the console's control key state
};

// Modifier bits of the console's control key state.
namespace console_state {
constexpr uint32_t right_alt = 0x0001, left_alt = 0x0002, right_ctrl = 0x0004, left_ctrl = 0x0008,
                   shift = 0x0010;
}

// The BIOS code of a key event; false for events that give no key (a
// release, a lone modifier, a character code page 437 lacks).
bool bios_code_for(const ConsoleKey& key, uint16_t* code);
