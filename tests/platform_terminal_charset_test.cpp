// Code page 437 on a terminal without a UTF-8 locale: every line-drawing
// and block character still has a line-drawing stand-in.
#include <gtest/gtest.h>

#include "terminal_charset.h"

namespace {

TEST(TerminalCharset, EveryLineAndBlockCharacterHasAStandIn) {
  // 0xB0..0xDF: shades, box drawing in single and double lines, blocks.
  for (int ch = 0xB0; ch <= 0xDF; ++ch) EXPECT_NE(vt100_line_drawing(static_cast<uint8_t>(ch)), 0) << std::hex << ch;
}

TEST(TerminalCharset, LinesKeepTheirShapeAndDirection) {
  const struct {
    uint8_t ch;
    char letter;
  } cases[] = {
      {0xC9, 'l'}, {0xBB, 'k'}, {0xC8, 'm'}, {0xBC, 'j'},  // double corners
      {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'},  // single corners
      {0xCD, 'q'}, {0xBA, 'x'}, {0xC6, 't'}, {0xB5, 'u'}, {0xD1, 'w'}, {0xCF, 'v'}, {0xCE, 'n'},
      {0xB1, 'a'}, {0xDB, '0'}, {0x18, '-'}, {0x19, '.'},  {0x1A, '+'}, {0x1B, ','},
      {'A', 0},    {0x82, 0},   {0x01, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vt100_line_drawing(c.ch), c.letter) << std::hex << int(c.ch);
}

}  // namespace
