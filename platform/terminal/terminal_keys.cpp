#include "terminal_keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <tuple>
#include <utility>

#include "cp437.h"
#include "keys.h"

namespace {

constexpr uint16_t shift_tab = 0x0F00;
constexpr uint16_t page_up = 0x4900;
constexpr uint16_t page_down = 0x5100;

bool is_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_char(const TerminalInput& in) { return !in.is_key_code; }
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
    case KEY_BTAB: return shift_tab;
    case KEY_PPAGE: return page_up;
    case KEY_NPAGE: return page_down;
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

namespace {

// The PC's Alt with a key curses decoded (the enhanced keyboard's codes);
// 0 for the keys without one.
uint16_t alt_of_key(uint32_t code) {
  if (code >= static_cast<uint32_t>(KEY_F(1)) && code <= static_cast<uint32_t>(KEY_F(10)))
    return static_cast<uint16_t>((0x67 + code - KEY_F(0)) << 8);  // Alt-F1 6800h
  switch (code) {
    case KEY_HOME: return 0x9700;
    case KEY_UP: return 0x9800;
    case KEY_PPAGE: return 0x9900;
    case KEY_LEFT: return 0x9B00;
    case KEY_RIGHT: return 0x9D00;
    case KEY_END: return 0x9F00;
    case KEY_DOWN: return 0xA000;
    case KEY_NPAGE: return 0xA100;
    case KEY_IC: return 0xA200;
    case KEY_DC: return 0xA300;
    case KEY_BACKSPACE: return 0x0E00;
    default: return 0;
  }
}

// The PC's Alt with a character typed; 0 where it has none.
uint16_t alt_of_char(uint32_t c) {
  switch (c) {
    case 8:
    case 127: return 0x0E00;  // Alt-Backspace
    case 9: return 0xA500;    // Alt-Tab
    case 13: return 0x1C00;   // Alt-Enter
    case 27: return 0x0100;   // Alt-Esc
    default: break;
  }
  if (c < 0x21 || c >= 0x7F) return 0;
  uint8_t scan = static_cast<uint8_t>(key::for_char(static_cast<unsigned char>(c)) >> 8);
  if (scan == 0) return 0;
  // The digit row (1 .. 0, -, =) has codes of its own with Alt: 7800h on.
  if (scan >= 0x02 && scan <= 0x0D) return static_cast<uint16_t>((scan + 0x76) << 8);
  return static_cast<uint16_t>(scan << 8);
}

// The keypad in application mode, and the cursor and function keys in the
// forms curses may not know, as ESC O and a letter.
uint16_t ss3_key(uint32_t c) {
  static const uint16_t keypad_digits[] = {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34,
                                     0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939};
  if (c >= 'p' && c <= 'y') return keypad_digits[c - 'p'];
  switch (c) {
    case 'M': return key::enter;
    case 'j': return 0x372A;  // keypad *
    case 'k': return 0x4E2B;  // keypad +
    case 'm': return 0x4A2D;  // keypad -
    case 'n': return 0x532E;  // keypad .
    case 'o': return 0x352F;  // keypad /
    case 'A': return key::up;
    case 'B': return key::down;
    case 'C': return key::right;
    case 'D': return key::left;
    case 'H': return key::home;
    case 'F': return key::end;
    case 'P': case 'Q': case 'R': case 'S': return key::function_key(static_cast<int>(c - 'P' + 1));
    default: return 0;
  }
}

// Where the control sequence ESC [ ... that starts at burst[start] (the
// ESC) ends: past its final byte, or the burst's end when it is cut off.
size_t end_of_csi(const std::vector<TerminalInput>& burst, size_t start) {
  size_t i = start + 2;
  while (i < burst.size() && is_char(burst[i]) && burst[i].value >= 0x20 && burst[i].value <= 0x3F) ++i;
  if (i < burst.size() && is_char(burst[i]) && burst[i].value >= 0x40 && burst[i].value <= 0x7E) ++i;
  return i;
}

// Decodes what starts with the ESC at burst[i]: the code (0 for none) and
// how many units it took.
std::pair<uint16_t, size_t> decode_escape(const std::vector<TerminalInput>& burst, size_t i) {
  if (i + 1 >= burst.size()) return {key::esc, 1};  // alone: the Esc key
  const TerminalInput& next = burst[i + 1];
  if (next.is_key_code) return {alt_of_key(next.value), 2};
  uint32_t c = next.value;
  bool more = i + 2 < burst.size() && is_char(burst[i + 2]);
  // A sequence curses did not know: the keypad's and a few others are
  // decoded, everything else is dropped whole.
  if (c == 'O' && more) return {ss3_key(burst[i + 2].value), 3};
  if (c == '[' && more) return {0, end_of_csi(burst, i) - i};
  // Alt with Esc, then a sequence: Alt and that key, or nothing.
  if (c == 27 && i + 2 < burst.size()) {
    auto [inner, length] = decode_escape(burst, i + 1);
    uint16_t code = 0;
    if (length == 2 && burst[i + 2].is_key_code) code = alt_of_key(burst[i + 2].value);
    else if (length == 3 && burst[i + 2].value == 'O') code = inner;
    return {code, length + 1};
  }
  if (is_letter(c)) return {key::alt_letter(static_cast<char>(c)), 2};
  // Ctrl-C with Alt is still Ctrl-C: it must never be lost.
  if (c == 3) return {key::ctrl_c, 2};
  return {alt_of_char(c), 2};
}

}  // namespace

void decode_terminal_input(const std::vector<TerminalInput>& burst, std::vector<uint16_t>& keys) {
  for (size_t i = 0; i < burst.size();) {
    const TerminalInput& in = burst[i];
    uint16_t code;
    size_t length = 1;
    if (in.is_key_code) code = bios_code_for_key(in.value);
    else if (in.value == 27) std::tie(code, length) = decode_escape(burst, i);
    else code = bios_code_for_char(in.value);
    if (code != 0) keys.push_back(code);
    i += length;
  }
}

bool escape_sequence_open(const std::vector<TerminalInput>& burst, size_t start) {
  const size_t i = start + 1;
  if (i >= burst.size()) return true;  // the ESC alone so far
  if (!is_char(burst[i])) return false;
  if (burst[i].value == 'O') return i + 1 == burst.size();  // its letter still to come
  if (burst[i].value != '[') return false;
  // Parameter and intermediate bytes only: the final byte still to come.
  for (size_t j = i + 1; j < burst.size(); ++j)
    if (!is_char(burst[j]) || burst[j].value < 0x20 || burst[j].value > 0x3F) return false;
  return true;
}
