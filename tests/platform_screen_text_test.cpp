// The screen's text search that Until waits on: it compares cells with the
// text's characters, and must find exactly what a search of each row's
// UTF-8 finds.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cp437.h"
#include "screen.h"

namespace {

// The plain way: every row as UTF-8, searched for the bytes of the text.
bool rows_contain(const ScreenBuffer& screen, const std::string& utf8) {
  for (int row = 0; row < screen.rows(); ++row) {
    std::string text;
    for (int col = 0; col < ScreenBuffer::columns; ++col)
      append_utf8(text, cp437_to_unicode(screen.char_at(row, col)));
    if (text.find(utf8) != std::string::npos) return true;
  }
  return false;
}

void put_text(ScreenBuffer& screen, int row, int col, const std::string& cp437) {
  for (size_t i = 0; i < cp437.size(); ++i)
    screen.put(row, col + static_cast<int>(i), static_cast<uint8_t>(cp437[i]), 0x70);
}

TEST(ScreenText, FindsWhatTheRowsUtf8Holds) {
  ScreenBuffer screen(25);
  put_text(screen, 3, 10, "successfully");
  put_text(screen, 7, 0, "\xC9\xCD\xCD\xBB");            // ╔══╗
  put_text(screen, 9, 74, "ABCDEF");                      // up to the last column
  put_text(screen, 24, 0, "END");                         // the last row
  put_text(screen, 12, 78, "XY");                         // row ends "XY",
  put_text(screen, 13, 0, "Z");                           // next row starts "Z"
  screen.put(15, 5, 0, 0x07);                             // 0 is drawn as a blank
  put_text(screen, 15, 4, "a");
  put_text(screen, 15, 6, "b");
  put_text(screen, 17, 2, "\x80\xE9");                    // ÇΘ
  struct Case {
    std::string text;
    bool found;
  };
  const Case cases[] = {
      {"successfully", true},
      {"successfullyX", false},
      {"uccess", true},
      {"Successfully", false},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97", true},  // ╔══╗
      {"\xE2\x95\x90\xE2\x95\x97 ", true},                          // ══╗ then blank
      {"ABCDEF", true},
      {"ABCDEFG", false},
      {"END", true},
      {"XYZ", false},  // never across rows
      {"a b", true},   // the 0 cell reads as a space
      {"\xC3\x87\xCE\x98", true},
      {"", true},
      {std::string(81, ' '), false},  // longer than a row
      {std::string(80, ' '), true},   // a blank row
      // Not well-formed UTF-8: a continuation byte alone matches inside
      // the box characters' encodings, as a byte search does.
      {"\x95", true},
      {"\x90\xE2", true},
      {"\xC0\xA0", false},          // an overlong blank
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xE2\x95", true},           // a cut sequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(screen.contains_text(c.text.c_str()), c.found);
    EXPECT_EQ(rows_contain(screen, c.text), c.found) << "the plain search disagrees with the case";
  }
}

TEST(ScreenText, AgreesWithTheRowsUtf8OnRandomScreens) {
  // Few distinct characters, so texts taken from the screen and changed a
  // little are found sometimes and missed sometimes.
  const uint32_t seed = 4242;
  std::mt19937 random(seed);
  const uint8_t cells[] = {0, ' ', 'a', 'b', 0xC4, 0xCD, 0xDB, 0xB1};
  for (int iteration = 0; iteration < 200; ++iteration) {
    ScreenBuffer screen(25);
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < ScreenBuffer::columns; ++col) screen.put(row, col, cells[random() % 8], 7);
    for (int probe = 0; probe < 20; ++probe) {
      int row = static_cast<int>(random() % 25), col = static_cast<int>(random() % 80);
      int length = 1 + static_cast<int>(random() % 6);
      std::string text;
      for (int k = 0; k < length && col + k < 80; ++k)
        append_utf8(text, cp437_to_unicode(screen.char_at(row, col + k)));
      if (random() % 2) {
        std::string other;
        append_utf8(other, cp437_to_unicode(cells[random() % 8]));
        text.replace(text.size() - 1, 1, other);  // may cut a character: not UTF-8 then
      }
      SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(iteration) + " text " +
                   testing::PrintToString(text));
      ASSERT_EQ(screen.contains_text(text.c_str()), rows_contain(screen, text));
    }
  }
}

}  // namespace
