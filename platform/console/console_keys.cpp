#include "console_keys.h"

#include "cp437.h"
#include "keys.h"

namespace {

// Virtual keys of the keys that type no character, with the scan code
// the BIOS gives them (its extended codes, character 0).
struct ExtendedKey {
  uint16_t virtual_key;
  uint8_t scan;
};
constexpr ExtendedKey extended_keys[] = {
    {0x24, 0x47},  // Home
    {0x26, 0x48},  // Up
    {0x21, 0x49},  // Page Up
    {0x25, 0x4B},  // Left
    {0x27, 0x4D},  // Right
    {0x23, 0x4F},  // End
    {0x28, 0x50},  // Down
    {0x22, 0x51},  // Page Down
    {0x2D, 0x52},  // Insert
    {0x2E, 0x53},  // Delete
};
constexpr uint16_t vk_back = 0x08, vk_tab = 0x09, vk_return = 0x0D, vk_escape = 0x1B, vk_f1 = 0x70,
                   vk_f10 = 0x79, vk_a = 0x41, vk_z = 0x5A;

}  // namespace

bool bios_code_for(const ConsoleKey& key, uint16_t* code) {
  if (!key.down) return false;
  const bool alt = (key.modifiers & (console_state::left_alt | console_state::right_alt)) != 0;
  const bool ctrl = (key.modifiers & (console_state::left_ctrl | console_state::right_ctrl)) != 0;
  const bool shift = (key.modifiers & console_state::shift) != 0;

  for (const ExtendedKey& extended : extended_keys) {
    if (key.virtual_key == extended.virtual_key) {
      *code = static_cast<uint16_t>(extended.scan << 8);
      return true;
    }
  }
  if (key.virtual_key >= vk_f1 && key.virtual_key <= vk_f10) {
    *code = key::function_key(key.virtual_key - vk_f1 + 1);
    return true;
  }
  switch (key.virtual_key) {
    // Esc often comes without its character.
    case vk_escape: *code = key::esc; return true;
    case vk_return: *code = key::enter; return true;
    case vk_back: *code = key::backspace; return true;
    case vk_tab: *code = shift ? 0x0F00 : key::tab; return true;
  }
  // AltGr is Ctrl and Alt together and types a character: that character.
  if (alt && !ctrl && key.virtual_key >= vk_a && key.virtual_key <= vk_z) {
    *code = key::alt_letter(static_cast<char>(key.virtual_key));
    return true;
  }
  if (ctrl && !alt && key.virtual_key >= vk_a && key.virtual_key <= vk_z) {
    *code = key::ctrl_letter(static_cast<char>(key.virtual_key));
    return true;
  }
  if (key.character == 0) return false;
  uint8_t byte = key.character < 0x80 ? static_cast<uint8_t>(key.character) : unicode_to_cp437(key.character);
  if (byte == 0) return false;
  *code = key::for_char(byte);
  return true;
}
