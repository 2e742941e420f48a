// Windows console key events as BIOS codes: the console's virtual keys
// and modifiers in, the PC's key codes out, for every key the programs
// read; and the PC attributes as console attributes.
#include <gtest/gtest.h>

#include "console_colour.h"
#include "console_keys.h"
#include "keys.h"

namespace {

constexpr uint32_t alt = console_state::left_alt, ctrl = console_state::left_ctrl,
                   kShift = console_state::shift;

TEST(ConsoleKeys, EventsGiveTheBiosCodes) {
  const struct {
    const char* name;
    ConsoleKey event;
    uint16_t code;
  } cases[] = {
      {"a", {true, 'A', 0x1E, U'a', 0}, 0x1E61},
      {"A", {true, 'A', 0x1E, U'A', kShift}, 0x1E41},
      {"1", {true, '1', 0x02, U'1', 0}, 0x0231},
      {"space", {true, ' ', 0x39, U' ', 0}, 0x3920},
      {"backslash", {true, 0xDC, 0x2B, U'\\', 0}, 0x2B5C},
      {"Esc without its character", {true, 0x1B, 0x01, 0, 0}, key::esc},
      {"Esc", {true, 0x1B, 0x01, 0x1B, 0}, key::esc},
      {"Enter", {true, 0x0D, 0x1C, U'\r', 0}, key::enter},
      {"Tab", {true, 0x09, 0x0F, U'\t', 0}, key::tab},
      {"Shift-Tab", {true, 0x09, 0x0F, U'\t', kShift}, 0x0F00},
      {"Backspace", {true, 0x08, 0x0E, 0x08, 0}, key::backspace},
      {"F1", {true, 0x70, 0x3B, 0, 0}, key::f1},
      {"F10", {true, 0x79, 0x44, 0, 0}, key::function_key(10)},
      {"Home", {true, 0x24, 0x47, 0, 0}, key::home},
      {"End", {true, 0x23, 0x4F, 0, 0}, key::end},
      {"Left", {true, 0x25, 0x4B, 0, 0}, key::left},
      {"Right", {true, 0x27, 0x4D, 0, 0}, key::right},
      {"Up", {true, 0x26, 0x48, 0, 0}, key::up},
      {"Down", {true, 0x28, 0x50, 0, 0}, key::down},
      {"Insert", {true, 0x2D, 0x52, 0, 0}, key::ins},
      {"Delete", {true, 0x2E, 0x53, 0, 0}, key::del},
      {"Alt-X", {true, 'X', 0x2D, U'x', alt}, key::alt_x},
      {"right Alt-X", {true, 'X', 0x2D, 0, console_state::right_alt}, key::alt_x},
      {"Ctrl-C as a key", {true, 'C', 0x2E, 0x03, ctrl}, key::ctrl_c},
      {"Ctrl-A", {true, 'A', 0x1E, 0x01, console_state::right_ctrl}, key::ctrl_letter('A')},
      // Typed text beyond ASCII: its code page 437 byte.
      {"ä", {true, 0xDE, 0x28, U'ä', 0}, key::for_char(0x84)},
      {"AltGr-€ has no byte", {true, 'E', 0x12, U'€', alt | ctrl}, 0xFFFF},
      {"AltGr-@", {true, 'Q', 0x10, U'@', alt | ctrl}, key::for_char('@')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t code = 0xFFFF;
    bool given = bios_code_for(c.event, &code);
    EXPECT_EQ(given, c.code != 0xFFFF);
    if (given) {
      EXPECT_EQ(code, c.code) << std::hex << code;
    }
  }
}

TEST(ConsoleKeys, ReleasesAndLoneModifiersGiveNothing) {
  const ConsoleKey none[] = {
      {false, 'A', 0x1E, U'a', 0},      // a release
      {true, 0x10, 0x2A, 0, kShift},    // Shift alone
      {true, 0x11, 0x1D, 0, ctrl},     // Ctrl alone
      {true, 0x12, 0x38, 0, alt},      // Alt alone
      {true, 0x14, 0x3A, 0, 0},         // Caps Lock (the layer keeps its own)
  };
  for (const ConsoleKey& event : none) {
    uint16_t code = 0xFFFF;
    EXPECT_FALSE(bios_code_for(event, &code)) << event.virtual_key;
  }
}

TEST(ConsoleColour, AttributesOnColourAndMonochrome) {
  const struct {
    uint8_t pc;
    uint16_t colour, mono;
  } cases[] = {
      {0x07, 0x07, 0x07},  // light grey on black
      {0x1F, 0x1F, 0x0F},  // bright white on blue: bright on mono
      {0x4E, 0x4E, 0x0F},  // yellow on red
      {0x70, 0x70, 0x70},  // black on light grey: reverse
      {0x30, 0x30, 0x70},  // black on cyan: reverse
      {0x00, 0x00, 0x00},  // nothing shows
      {0x9E, 0x1E, 0x0F},  // blink is dropped, the background stays blue
      {0x01, 0x01, 0x07},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pc));
    EXPECT_EQ(console_attribute(c.pc, false), c.colour);
    EXPECT_EQ(console_attribute(c.pc, true), c.mono);
  }
}

}  // namespace
