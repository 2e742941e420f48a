// Code page 437 both ways and the UTF-8 codec the whole platform shares:
// the screen's text search, the key script, the terminal's input and the
// screen logs all go through them.
#include <gtest/gtest.h>

#include <string>

#include "cp437.h"
#include "utf8.h"

namespace {

TEST(CodePage, EveryTypableByteComesBackFromItsGlyph) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    const char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
    EXPECT_EQ(unicode_to_cp437(glyph), byte) << std::hex << byte;
  }
}

TEST(CodePage, CharactersNoTypedByteShows) {
  const char32_t cases[] = {
      0x263A, 0x25BC,  // glyphs of the control codes 01h and 1Fh
      0x2302,          // the glyph of 7Fh
      0x00, 0x1B, 0x7F,
      0x20AC, 0x00C0, 0x4E2D, 0x1F600, 0x10FFFF,  // not in the code page
  };
  for (char32_t cp : cases) EXPECT_EQ(unicode_to_cp437(cp), 0) << std::hex << static_cast<uint32_t>(cp);
}

TEST(Utf8, EveryGlyphEncodesAndDecodesWhole) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
    std::string text = "x";
    append_utf8(text, glyph);
    size_t i = 1;
    char32_t cp = 0;
    ASSERT_TRUE(next_utf8(text, i, cp)) << std::hex << byte;
    EXPECT_EQ(cp, glyph) << std::hex << byte;
    EXPECT_EQ(i, text.size()) << std::hex << byte;
  }
}

TEST(Utf8, WellFormedAtEveryLengthBoundary) {
  const struct {
    const char* bytes;
    char32_t cp;
  } cases[] = {
      {"\x7F", 0x7F},
      {"\xC2\x80", 0x80},
      {"\xDF\xBF", 0x7FF},
      {"\xE0\xA0\x80", 0x800},
      {"\xED\x9F\xBF", 0xD7FF},
      {"\xEE\x80\x80", 0xE000},
      {"\xEF\xBF\xBF", 0xFFFF},
      {"\xF0\x90\x80\x80", 0x10000},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string encoded;
    append_utf8(encoded, c.cp);
    EXPECT_EQ(encoded, c.bytes);
    size_t i = 0;
    char32_t cp = 0;
    ASSERT_TRUE(next_utf8(c.bytes, i, cp));
    EXPECT_EQ(cp, c.cp);
    EXPECT_EQ(i, encoded.size());
  }
}

TEST(Utf8, MalformedBytesAreRefusedWhereTheyStand) {
  const char* cases[] = {
      "\x80",              // a continuation byte with no lead
      "\xBF",
      "\xC0\x80",          // overlong forms
      "\xC1\xBF",
      "\xE0\x9F\xBF",
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",      // surrogates
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFF",
      "\xE2\x95",          // cut short
      "\xF0\x9F\x98",
      "\xC3\x24",          // a lead byte followed by ASCII
      "\xE2\x95\x41",
  };
  for (const char* bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    const std::string text = std::string("ab") + bytes;
    size_t i = 2;
    char32_t cp = U'?';
    EXPECT_FALSE(next_utf8(text, i, cp));
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(cp, U'?');
    std::u32string all;
    EXPECT_FALSE(decode_utf8(text, all));
    EXPECT_EQ(all, U"ab");
  }
}

TEST(Utf8, DecodesATextWhole) {
  std::u32string out;
  ASSERT_TRUE(decode_utf8("a\xC3\xA4\xE2\x95\x94\xF0\x9F\x98\x80z", out));
  EXPECT_EQ(out, (std::u32string{U'a', 0xE4, 0x2554, 0x1F600, U'z'}));
  size_t end = 3;
  char32_t cp = 0;
  EXPECT_FALSE(next_utf8("abc", end, cp));
  EXPECT_EQ(end, 3u);
}

}  // namespace
