// Terminal input decoding: what curses hands out, turned into BIOS codes.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp437.h"
#include "keys.h"
#include "terminal_keys.h"

namespace {

// Input as a string of characters, with curses key numbers spliced in by
// the K() marker (a private-use code point carrying the key number).
constexpr char32_t kKeyMark = 0xF0000;
std::u32string K(int curses_key) { return std::u32string(1, kKeyMark + curses_key); }

std::vector<TerminalInput> burst_of(const std::u32string& text) {
  std::vector<TerminalInput> burst;
  for (char32_t c : text) {
    if (c >= kKeyMark) burst.push_back({true, static_cast<uint32_t>(c - kKeyMark)});
    else burst.push_back({false, static_cast<uint32_t>(c)});
  }
  return burst;
}

std::vector<uint16_t> decode(const std::u32string& text) {
  std::vector<uint16_t> keys;
  decode_terminal_input(burst_of(text), keys);
  return keys;
}

struct Case {
  const char* what;
  std::u32string input;
  std::vector<uint16_t> codes;
};

TEST(TerminalKeyDecoding, BurstsGiveTheBiosCodesOfThePcKeys) {
  const Case cases[] = {
      {"letters and digits keep their scan codes", U"aZ5", {0x1E61, 0x2C5A, 0x0635}},
      {"space", U" ", {0x3920}},
      {"Enter as carriage return", U"\r", {key::enter}},
      {"Enter as line feed", U"\n", {key::enter}},
      {"keypad Enter", K(KEY_ENTER), {key::enter}},
      {"Tab", U"\t", {key::tab}},
      {"Backspace as DEL", U"\x7f", {key::backspace}},
      {"Backspace as Ctrl-H", U"\b", {key::backspace}},
      {"Backspace as decoded by curses", K(KEY_BACKSPACE), {key::backspace}},
      {"Ctrl-C is the DOS Ctrl-C", U"\x03", {key::ctrl_c}},
      {"Ctrl-A and Ctrl-Z", U"\x01\x1a", {0x1E01, 0x2C1A}},
      {"Ctrl-X", U"\x18", {0x2D18}},
      {"lone Esc at the end of a burst", U"\x1b", {key::esc}},
      {"Esc then Enter is two keys", U"\x1b\r", {key::esc, key::enter}},
      {"Esc then a digit is two keys", U"\x1b" U"1", {key::esc, 0x0231}},
      {"Esc Esc is two Esc keys", U"\x1b\x1b", {key::esc, key::esc}},
      {"Alt-X as ESC x", U"\x1bx", {key::alt_x}},
      {"Alt-X with Shift held", U"\x1bX", {key::alt_x}},
      {"Alt-A then a plain letter", U"\x1b" U"ab", {0x1E00, 0x3062}},
      {"Esc before a decoded key stays Esc", U"\x1b" + K(KEY_LEFT), {key::esc, key::left}},
      {"F1 and F10", K(KEY_F(1)) + K(KEY_F(10)), {key::f1, 0x4400}},
      {"cursor keys", K(KEY_LEFT) + K(KEY_RIGHT) + K(KEY_UP) + K(KEY_DOWN),
       {key::left, key::right, key::up, key::down}},
      {"Home End Ins Del", K(KEY_HOME) + K(KEY_END) + K(KEY_IC) + K(KEY_DC),
       {key::home, key::end, key::ins, key::del}},
      {"page keys and Shift-Tab", K(KEY_PPAGE) + K(KEY_NPAGE) + K(KEY_BTAB), {0x4900, 0x5100, 0x0F00}},
      {"characters of code page 437 typed as Unicode", U"\u00e9\u00fc", {0x0082, 0x0081}},
      {"keys the PC does not have are dropped", K(KEY_F(11)) + U"\u20ac" + K(KEY_MOUSE) + std::u32string(1, U'\0') + U"q",
       {0x1071}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.input), c.codes) << c.what;
  }
}

TEST(TerminalKeyDecoding, AppendsToKeysAlreadyDecoded) {
  std::vector<uint16_t> keys = {key::f1};
  decode_terminal_input(burst_of(U"\x1b"), keys);
  EXPECT_EQ(keys, (std::vector<uint16_t>{key::f1, key::esc}));
}

TEST(TerminalKeyDecoding, UnicodeToCodePage437) {
  const struct {
    char32_t cp;
    uint8_t byte;
  } cases[] = {{U'A', 'A'},    {U'~', '~'},    {0x2554, 0xC9}, {0x2591, 0xB0},
               {0x00A0, 0xFF}, {0x03C0, 0xE3}, {0x20AC, 0},    {0x263A, 0}};
  for (const auto& c : cases) EXPECT_EQ(unicode_to_cp437(c.cp), c.byte) << std::hex << static_cast<uint32_t>(c.cp);
}

}  // namespace
