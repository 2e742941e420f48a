// kit_printf: the formats the dialogs print leave exactly their cells, and
// texts around the kit's format buffer print whole, as snprintf makes them
// (the C library is the oracle there for the kit's own buffering).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "kit.h"
#include "machine.h"
#include "screen.h"
#include "test_hooks.h"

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

// The formats the dialogs print, with the in-band codes they carry (ESC
// 'R' row, ESC 'C' column, ESC 'A' attribute): the cells each must leave,
// in the window whose interior starts at screen (1, 1), and where the
// cursor stays.
TEST_F(FormattedPrint, FormatsTheDialogsPrintLeaveTheirCells) {
  struct Case {
    const char* what;
    std::function<int()> print;
    int row, col;          // screen cell of the first expected character
    std::string text;      // the cells from there
    int attr;              // their attribute
    int cursor_row, cursor_col;
  };
  const std::string long_path =
      "C:\\A-DIRECTORY-NAME-THAT-IS-LONG\\AND-ANOTHER-ONE\\SELMASK.DOC";
  const Case cases[] = {
      // The progress window's percent: three places, then the sign.
      {"percent 0", [] { return kit_printf("\x1b" "R%c" "\x1b" "C%c" "\x1b" "A%c%3d%%", 3, 40, 112, 0); },
       4, 41, "  0%", 112, 4, 45},
      {"percent 7", [] { return kit_printf("\x1b" "R%c" "\x1b" "C%c" "\x1b" "A%c%3d%%", 3, 40, 112, 7); },
       4, 41, "  7%", 112, 4, 45},
      {"percent 42", [] { return kit_printf("\x1b" "R%c" "\x1b" "C%c" "\x1b" "A%c%3d%%", 0, 0, 14, 42); },
       1, 1, " 42%", 14, 1, 5},
      {"percent 100", [] { return kit_printf("\x1b" "R%c" "\x1b" "C%c" "\x1b" "A%c%3d%%", 5, 2, 31, 100); },
       6, 3, "100%", 31, 6, 7},
      // A message box line: its attribute, then the text as it stands; a
      // '%' in the text is printed, never read as a conversion.
      {"message line", [] { return kit_printf("\x1b" "A%c%s", 116, "'C:\\DOS\\QBASIC.EXE'"); },
       1, 1, "'C:\\DOS\\QBASIC.EXE'", 116, 1, 20},
      {"percent signs in the text", [] { return kit_printf("\x1b" "A%c%s", 112, "100%s %d %%"); },
       1, 1, "100%s %d %%", 112, 1, 12},
      {"long path", [&long_path] { return kit_printf("\x1b" "A%c%s", 113, long_path.c_str()); },
       1, 1, long_path, 113, 1, 1 + static_cast<int>(long_path.size())},
      // The yes/no question's default answer: 'N', the cursor back on it.
      {"default answer", [] { return kit_printf("\x1b" "A%cN\b", 30); }, 1, 1, "N", 30, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine::reset();
    ASSERT_NE(kit_open_window(0, 0, 24, 79, 0, 7, 7), 0);
    EXPECT_EQ(c.print(), kit_error::none);
    const ScreenBuffer& screen = machine::screen();
    for (size_t i = 0; i < c.text.size(); ++i) {
      EXPECT_EQ(screen.char_at(c.row, c.col + static_cast<int>(i)), static_cast<uint8_t>(c.text[i])) << i;
      EXPECT_EQ(screen.attr_at(c.row, c.col + static_cast<int>(i)), c.attr) << i;
    }
    EXPECT_EQ(screen.char_at(c.row, c.col + static_cast<int>(c.text.size())), ' ') << "printed past the text";
    EXPECT_EQ(screen.attr_at(c.row, c.col + static_cast<int>(c.text.size())), 7);
    EXPECT_EQ(screen.cursor_row, c.cursor_row);
    EXPECT_EQ(screen.cursor_col, c.cursor_col);
  }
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
