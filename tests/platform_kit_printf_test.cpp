// kit_printf: whatever the format (the dialogs' plain ones, text, %%, %c,
// %s, %d, %i, %u with a '-' and a width, and any other), the window must
// show exactly the bytes snprintf makes of it, no more.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "kit.h"
#include "machine.h"
#include "screen.h"
#include "support/portable.h"

namespace {

// A headless machine without a screen log: the kit's other tests share
// theirs, and this one has no use for it.
class FormattedPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_SCREEN", "headless", 1);
    unsetenv("DOS_KEYS");
    unsetenv("DOS_SCREEN_LOG");
    unsetenv("DOS_SCREEN_ROWS");
    machine::reset();
  }
  void TearDown() override { machine::reset(); }

  static int ch(int row, int col) { return machine::screen().char_at(row, col); }

  // The whole screen but the border: 23 rows of 78 cells from (1, 1).
  static constexpr int interior_columns = 78;
  static constexpr size_t interior_cells = 23 * interior_columns;

  // The first count cells of the interior, row after row.
  static std::string interior_text(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
      text += static_cast<char>(ch(1 + static_cast<int>(i) / interior_columns,
                                   1 + static_cast<int>(i) % interior_columns));
    return text;
  }

  void expect_same(int line, const std::function<int(char*, size_t)>& reference,
                   const std::function<int()>& print) {
    SCOPED_TRACE(testing::Message() << "case on line " << line);
    machine::reset();
    ASSERT_NE(kit_open_window(0, 0, 24, 79, 0, 7, 7), 0);
    char expected[2048];
    const int n = reference(expected, sizeof expected);
    ASSERT_GE(n, 0);
    ASSERT_LT(static_cast<size_t>(n), interior_cells);
    EXPECT_EQ(print(), kit_error::none);
    EXPECT_EQ(interior_text(static_cast<size_t>(n)), std::string(expected, static_cast<size_t>(n)));
    EXPECT_EQ(interior_text(static_cast<size_t>(n) + 1).back(), ' ') << "printed past the text";
  }
};

// Each case prints through kit_printf and through snprintf with the same
// format and arguments.
#define EXPECT_PRINTS_AS_SNPRINTF(...)                                               \
  expect_same(                                                                      \
      __LINE__, [&](char* buffer, size_t size) { return std::snprintf(buffer, size, __VA_ARGS__); }, \
      [&] { return kit_printf(__VA_ARGS__); })

TEST_F(FormattedPrint, PlainFormatsPrintAsTheCLibraryFormatsThem) {
  EXPECT_PRINTS_AS_SNPRINTF("no conversion at all");
  EXPECT_PRINTS_AS_SNPRINTF("100%% and %%%d%%", 7);
  // %c takes an int and prints its low byte.
  EXPECT_PRINTS_AS_SNPRINTF("%c%c%c|%3c|%-3c|", 'a', 'B', 300, 'x', 'y');
  EXPECT_PRINTS_AS_SNPRINTF("%3d|%-3d|%d|%3d|%-4d|", 5, 5, -5, -5, -5);
  EXPECT_PRINTS_AS_SNPRINTF("%d %d %d %i %i", INT_MIN, INT_MAX, 0, -42, 1000000);
  EXPECT_PRINTS_AS_SNPRINTF("%u %u %5u", 0u, UINT_MAX, 42u);
  EXPECT_PRINTS_AS_SNPRINTF("%1d|%2s|", 12345, "wider than its width");
  EXPECT_PRINTS_AS_SNPRINTF("[%5s|%-5s|%s|%3s]", "ab", "ab", "", "");
  EXPECT_PRINTS_AS_SNPRINTF("%d%%", 95);
}

TEST_F(FormattedPrint, OtherFormatsStillPrint) {
  const char* none = nullptr;
  // One each, as one of them sends the whole format to the library.
  EXPECT_PRINTS_AS_SNPRINTF("%05d|", 42);
  EXPECT_PRINTS_AS_SNPRINTF("%+d|", 5);
  EXPECT_PRINTS_AS_SNPRINTF("% d|", 5);
  EXPECT_PRINTS_AS_SNPRINTF("%*d|%-*d|", 4, 7, 4, 7);
  EXPECT_PRINTS_AS_SNPRINTF("%x %X %o %#x", 255, 255, 8, 255);
  EXPECT_PRINTS_AS_SNPRINTF("%.2s|%5.1s|%.3d", "abc", "xyz", 7);
  EXPECT_PRINTS_AS_SNPRINTF("%ld %lld %hd %zu", 5L, -6LL, static_cast<short>(7), size_t{8});
  EXPECT_PRINTS_AS_SNPRINTF("%.1f %e", 2.5, 1e10);
  EXPECT_PRINTS_AS_SNPRINTF("%s and %d", none, 3);
  // A plain conversion after one the kit leaves to the library.
  EXPECT_PRINTS_AS_SNPRINTF("%x then %s and %c", 16, "text", 'z');
}

TEST_F(FormattedPrint, TextsAroundTheFormatBufferArePrintedWhole) {
  // The text is formatted into 512 bytes on the stack; longer ones go
  // through the full path.
  for (size_t length : {510u, 511u, 512u, 513u, 900u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'q');
    EXPECT_PRINTS_AS_SNPRINTF("%s", text.c_str());
    EXPECT_PRINTS_AS_SNPRINTF("%s%d", text.c_str(), 123);
    EXPECT_PRINTS_AS_SNPRINTF("%d%s%c", -7, text.c_str(), '!');
  }
  EXPECT_PRINTS_AS_SNPRINTF("%600s|", "wide");
  EXPECT_PRINTS_AS_SNPRINTF("%-999d|", 1);
  EXPECT_PRINTS_AS_SNPRINTF("%1000d|", 1);
}

}  // namespace
