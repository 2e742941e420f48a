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
constexpr char32_t key_mark = 0xF0000;
std::u32string K(int curses_key) { return std::u32string(1, key_mark + curses_key); }

std::vector<TerminalInput> burst_of(const std::u32string& text) {
  std::vector<TerminalInput> burst;
  for (char32_t c : text) {
    if (c >= key_mark) burst.push_back({true, static_cast<uint32_t>(c - key_mark)});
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
      {"Esc, then keys in a later burst", U"\x1b", {key::esc}},
      {"Alt-X as ESC x", U"\x1bx", {key::alt_x}},
      {"Alt-X with Shift held", U"\x1bX", {key::alt_x}},
      {"Alt-A then a plain letter", U"\x1b" U"ab", {0x1E00, 0x3062}},
      {"Alt-1, Alt-0, Alt-minus, Alt-equals", U"\x1b" U"1\x1b" U"0\x1b-\x1b=", {0x7800, 0x8100, 0x8200, 0x8300}},
      {"Alt with a shifted digit is Alt with the digit", U"\x1b!", {0x7800}},
      {"Alt with punctuation", U"\x1b,\x1b.\x1b/\x1b;\x1b'\x1b`\x1b\\", {0x3300, 0x3400, 0x3500, 0x2700, 0x2800, 0x2900, 0x2B00}},
      {"Alt-Backspace as ESC DEL and ESC Ctrl-H", U"\x1b\x7f\x1b\b", {0x0E00, 0x0E00}},
      {"Alt-Enter and Alt-Tab", U"\x1b\r\x1b\t", {0x1C00, 0xA500}},
      {"Alt-Esc as ESC ESC", U"\x1b\x1b", {0x0100}},
      {"Alt with a decoded key", U"\x1b" + K(KEY_LEFT) + U"\x1b" + K(KEY_F(1)), {0x9B00, 0x6800}},
      {"Alt with a key curses decoded after its own ESC", U"\x1b\x1b" + K(KEY_UP), {0x9800}},
      {"Alt-[ at the end of a burst", U"\x1b[", {0x1A00}},
      {"Alt-O at the end of a burst", U"\x1bO", {0x1800}},
      {"Ctrl-C with Alt stays Ctrl-C", U"\x1b\x03", {key::ctrl_c}},
      {"Alt with a control key or a non-ASCII character gives nothing", U"\x1b\x01\x1b\u00e9z", {0x2C7A}},
      {"keypad digits in application mode", U"\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
       {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939}},
      {"keypad Enter, operators and point in application mode", U"\x1bOM\x1bOj\x1bOk\x1bOm\x1bOo\x1bOn",
       {key::enter, 0x372A, 0x4E2B, 0x4A2D, 0x352F, 0x532E}},
      {"cursor and function keys as ESC O", U"\x1bOA\x1bOD\x1bOH\x1bOF\x1bOP\x1bOS",
       {key::up, key::left, key::home, key::end, key::f1, 0x3E00}},
      {"unknown ESC O sequence is dropped whole", U"\x1bOX\x1bO5z", {0x2C7A}},
      {"unknown control sequences are dropped whole", U"\x1b[1;5D\x1b[200~x\x1b[?1;2c\x1b[Z", {0x2D78}},
      {"control sequence cut off by the burst's end is dropped", U"\x1b[1;5", {}},
      {"Alt-Esc before an unknown sequence drops both", U"\x1b\x1b[1;3Cq", {0x1071}},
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

// Where a burst may end: not after the start of an escape sequence whose
// rest is still to come.
TEST(TerminalKeyDecoding, EscapeSequenceStillOpenAtTheEnd) {
  const struct {
    std::u32string input;  // from its ESC
    bool open;
  } cases[] = {
      {U"\x1b", true},          {U"\x1bO", true},       {U"\x1b[", true},
      {U"\x1b[1;5", true},      {U"\x1b[?25 ", true},   {U"\x1bOA", false},
      {U"\x1b[1;5A", false},    {U"\x1b[15~", false},   {U"\x1bx", false},
      {U"\x1b\x1b", false},      {U"\x1b" + K(KEY_LEFT), false},
      {U"\x1b[1" + K(KEY_LEFT), false},  // a key, not a sequence byte, ends it
      {U"\x1b[1\x03", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    // At the start of a burst and after other keys.
    EXPECT_EQ(escape_sequence_open(burst_of(c.input), 0), c.open);
    EXPECT_EQ(escape_sequence_open(burst_of(U"ab" + c.input), 2), c.open);
  }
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
