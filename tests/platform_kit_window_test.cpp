// Kit windows: borders, validation, the cells saved beneath windows and
// their shadows, titles and bottom-border texts.
#include <set>
#include <utility>

#include "platform_kit_fixture.h"
#include "test_hooks.h"

namespace {

using Windows = KitTest;

// Expected characters at the four corners and at one cell of each side. Opposite sides have fields
// of their own because style 4 differs there: 221 on the left but 222 on the right, 223 on top but
// 220 below.
struct BorderCase {
  int style;
  int top_left, top, top_right, left, right, bottom_left, bottom, bottom_right;
};

TEST_F(Windows, EachStyleDrawsItsBorderAndFillsTheInterior) {
  const BorderCase cases[] = {
      {0, 218, 196, 191, 179, 179, 192, 196, 217},
      {1, 201, 205, 187, 186, 186, 200, 205, 188},
      {2, 214, 196, 183, 186, 186, 211, 196, 189},
      {3, 213, 205, 184, 179, 179, 212, 205, 190},
      {4, 219, 223, 219, 221, 222, 219, 220, 219},
  };
  for (const BorderCase& c : cases) {
    SCOPED_TRACE(c.style);
    machine::reset();
    // Both corners of the rectangle are inclusive: rows 2 to 6 and columns 3 to 10, which leaves
    // an interior of rows 3 to 5 and columns 4 to 9. The two attributes differ so the loop below
    // can tell border from interior.
    ASSERT_NE(kit_open_window(2, 3, 6, 10, c.style, 0x1F, 0x70), 0);
    EXPECT_EQ(kit_last_error(), 0);
    EXPECT_EQ(ch(2, 3), c.top_left);
    EXPECT_EQ(ch(2, 6), c.top);
    EXPECT_EQ(ch(2, 10), c.top_right);
    EXPECT_EQ(ch(4, 3), c.left);
    EXPECT_EQ(ch(4, 10), c.right);
    EXPECT_EQ(ch(6, 3), c.bottom_left);
    EXPECT_EQ(ch(6, 6), c.bottom);
    EXPECT_EQ(ch(6, 10), c.bottom_right);
    for (int row = 2; row <= 6; ++row)
      for (int col = 3; col <= 10; ++col) {
        bool border = row == 2 || row == 6 || col == 3 || col == 10;
        EXPECT_EQ(attr(row, col), border ? 0x1F : 0x70) << row << "," << col;
        if (!border) {
          EXPECT_EQ(ch(row, col), ' ') << row << "," << col;
        }
      }
    // Nothing outside the rectangle is touched.
    EXPECT_EQ(attr(2, 11), 7);
    EXPECT_EQ(attr(7, 3), 7);
  }
}

TEST_F(Windows, BorderlessWindowIsAllInteriorInTheFillCharacter) {
  // The desktop: fill character 221, rows 0 to 23, cyan on blue.
  kit_fill_char(221);
  // The fill character has to be set before the window opens. Changing it back afterwards must not
  // alter cells already drawn, which the loop confirms by still finding 221.
  ASSERT_NE(kit_open_window(0, 0, 23, 79, 5, 0, 19), 0);
  kit_fill_char(' ');
  // Samples columns 0, 13, 26 and so on up to 78. Row 24 lies below the window and must keep its
  // blank and attribute 7.
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; col += 13) {
      EXPECT_EQ(ch(row, col), row < 24 ? 221 : ' ') << row << "," << col;
      EXPECT_EQ(attr(row, col), row < 24 ? 19 : 7) << row << "," << col;
    }
  // Later windows fill with the blank again; interior (0, 0) is the corner.
  ASSERT_NE(kit_open_window(24, 0, 24, 79, 5, 0, 119), 0);
  EXPECT_EQ(ch(24, 40), ' ');
  EXPECT_EQ(attr(24, 40), 119);
  EXPECT_EQ(kit_print(0, 0, 113, "S"), 0);
  EXPECT_EQ(ch(24, 0), 'S');
}

// An error of 0 means the window must open; another value is the expected kit_last_error.
struct RectCase {
  int top, left, bottom, right, style;
  int error;
};

// A bordered window needs at least two rows and two columns, so 3,3,4,4 opens and 3,3,3,10 does
// not, while borderless style 5 may be a single cell. When both the rectangle and the style are
// bad, the style decides: top -1 with style 7 gives 9, not 5.
TEST_F(Windows, BadRectangleOrStyleOpensNothing) {
  const RectCase cases[] = {
      {-1, 0, 5, 5, 0, 5},   {0, -1, 5, 5, 0, 5},  {0, 0, 25, 5, 0, 5},  {0, 0, 5, 80, 0, 5},
      {5, 0, 4, 5, 0, 5},    {0, 5, 5, 4, 0, 5},   {3, 3, 3, 10, 0, 5},  {3, 3, 10, 3, 1, 5},
      {3, 3, 4, 4, 0, 0},    {3, 3, 3, 3, 5, 0},   {3, 3, 2, 3, 5, 5},   {0, 0, 24, 79, 1, 0},
      {0, 0, 5, 5, 6, 9},    {0, 0, 5, 5, -1, 9},  {-1, 0, 5, 5, 7, 9},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left << "," << c.bottom << "," << c.right
                                    << " style " << c.style);
    machine::reset();
    // A patterned screen makes a stray write show up in the snapshot comparison; on a blank
    // screen, a blank written by mistake would go unnoticed.
    fill_pattern();
    auto before = snapshot();
    WindowHandle handle = kit_open_window(c.top, c.left, c.bottom, c.right, c.style, 0x1F, 0x70);
    EXPECT_EQ(kit_last_error(), c.error);
    if (c.error) {
      EXPECT_EQ(handle, 0);
      EXPECT_EQ(snapshot(), before);
      // A refused window must not be left on the stack of open ones, so there is nothing to close.
      EXPECT_EQ(kit_close_window(), kit_error::no_window);
    } else {
      EXPECT_GT(handle, 0);
    }
  }
}

TEST_F(Windows, RowsFollowTheAdapter) {
  // The row count is set before the reset and the video init, so it is in force when the windows
  // open. With 43 rows the last valid one is 42; a bottom of 43 is refused.
  setenv("DOS_SCREEN_ROWS", "43", 1);
  machine::reset();
  kit_video_init();
  EXPECT_EQ(kit_video_rows(), 43);
  EXPECT_EQ(kit_video_columns(), 80);
  EXPECT_NE(kit_open_window(40, 0, 42, 79, 0, 7, 7), 0);
  EXPECT_EQ(kit_open_window(40, 0, 43, 79, 0, 7, 7), 0);
  EXPECT_EQ(kit_last_error(), kit_error::coordinates);
}

TEST_F(Windows, FailedAllocationOpensNothingAndOnlyThatOneFails) {
  fill_pattern();
  auto before = snapshot();
  // The argument counts allocations from here: 1 fails the next one, 2 lets one through and fails
  // the second.
  kit_test_fail_allocation(1);
  EXPECT_EQ(kit_open_window(2, 2, 8, 20, 0, 7, 7), 0);
  EXPECT_EQ(kit_last_error(), kit_error::memory);
  EXPECT_EQ(snapshot(), before);

  kit_test_fail_allocation(2);
  // This relies on an open window costing one counted allocation. The first open uses up the one
  // that succeeds, the second meets the failure, and the third works again because the failure
  // happens once.
  WindowHandle first = kit_open_window(2, 2, 8, 20, 0, 7, 7);
  EXPECT_GT(first, 0);
  EXPECT_EQ(kit_open_window(3, 3, 9, 21, 0, 7, 7), 0);
  EXPECT_EQ(kit_last_error(), kit_error::memory);
  WindowHandle third = kit_open_window(3, 3, 9, 21, 0, 7, 7);
  EXPECT_GT(third, 0);
  EXPECT_NE(third, first);
}

TEST_F(Windows, ClosingPutsBackNestedWindowsAndShadowsInTurn) {
  fill_pattern();
  auto original = snapshot();
  ASSERT_NE(kit_open_window(3, 9, 19, 70, 0, 112, 112), 0);
  kit_window_shadow(8);
  // Taken after the shadow is drawn, so closing the two later windows must bring back the first
  // window's shadow too, including the part the second window covers.
  auto with_first = snapshot();
  // The second overlaps the first window, its shadow and plain screen.
  ASSERT_NE(kit_open_window(15, 60, 21, 77, 1, 94, 94), 0);
  kit_window_shadow(7);
  // The third sits at the bottom right, its shadow cut by the screen edge.
  ASSERT_NE(kit_open_window(20, 70, 24, 79, 0, 30, 30), 0);
  // The right strip would fall in columns 80 and 81 and the bottom strip in row 25, so no cell of
  // this shadow is on the screen. Closing must still work.
  kit_window_shadow(8);

  // Windows close in reverse order of opening. Two calls remove the third and the second, the next
  // removes the first, and a fourth finds none left.
  EXPECT_EQ(kit_close_window(), 0);
  kit_close_window();
  EXPECT_EQ(snapshot(), with_first);
  EXPECT_EQ(kit_close_window(), 0);
  EXPECT_EQ(snapshot(), original);
  EXPECT_EQ(kit_close_window(), kit_error::no_window);
  EXPECT_EQ(kit_last_error(), kit_error::no_window);
}

TEST_F(Windows, CloseAllPutsTheScreenBack) {
  fill_pattern();
  auto original = snapshot();
  // The first two windows together cover all 25 rows, so the original screen can come back only
  // from the saved cells.
  kit_open_window(0, 0, 23, 79, 5, 0, 19);
  kit_open_window(24, 0, 24, 79, 5, 0, 119);
  kit_open_window(5, 5, 10, 50, 2, 7, 7);
  kit_window_shadow(8);
  kit_close_all_windows();
  EXPECT_EQ(snapshot(), original);
  // Running out of windows is the normal end of closing them all and must not leave no_window
  // behind as the last error.
  EXPECT_EQ(kit_last_error(), 0);
}

TEST_F(Windows, WindowWithoutShadowLeavesItsSurroundingsAlone) {
  ASSERT_NE(kit_open_window(5, 10, 8, 20, 0, 7, 7), 0);
  // Drawn beside the window after it opened, where a shadow would go.
  screen().put(6, 21, 'x', 0x4E);
  screen().put(9, 15, 'y', 0x4E);
  // Closing restores rows 5 to 8 and columns 10 to 20. If the shadow's cells were saved on
  // opening, without a shadow being asked for, 'x' and 'y' would be overwritten here.
  kit_close_window();
  EXPECT_EQ(ch(6, 21), 'x');
  EXPECT_EQ(ch(9, 15), 'y');
}

TEST_F(Windows, ShadowTakesExactlyItsCellsAndKeepsTheirCharacters) {
  struct ShadowCase {
    int top, left, bottom, right;
  };
  // The second case keeps just column 79 of its shadow, and the third, which reaches the right
  // edge, just row 24 from column 2.
  const ShadowCase cases[] = {{5, 10, 8, 20}, {20, 70, 24, 78}, {0, 0, 23, 79}, {9, 16, 13, 60}};
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left << "," << c.bottom << "," << c.right);
    machine::reset();
    fill_pattern();
    ASSERT_NE(kit_open_window(c.top, c.left, c.bottom, c.right, 0, 0x70, 0x70), 0);
    auto before = snapshot();
    EXPECT_EQ(kit_window_shadow(8), 0);
    // The strips share the cells at the bottom right, which the set holds once. Positions off the
    // screen may be inserted too; the loop below does not look them up.
    std::set<std::pair<int, int>> expected;
    for (int row = c.top + 1; row <= c.bottom + 1; ++row)
      for (int col = c.right + 1; col <= c.right + 2; ++col) expected.insert({row, col});
    for (int col = c.left + 2; col <= c.right + 2; ++col) expected.insert({c.bottom + 1, col});
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        // A snapshot holds a character and then its attribute for each cell, row by row. Row 6,
        // column 21 gives (480 + 21) * 2 = 1002, with the attribute at 1003.
        size_t i = (row * 80 + col) * 2;
        EXPECT_EQ(ch(row, col), before[i]) << row << "," << col;
        int want = expected.count({row, col}) ? 8 : before[i + 1];
        EXPECT_EQ(attr(row, col), want) << row << "," << col;
      }
  }
}

TEST_F(Windows, ShadowTitleAndBottomTextNeedAWindow) {
  EXPECT_EQ(kit_window_shadow(8), kit_error::no_window);
  EXPECT_EQ(kit_window_title("x", 7), kit_error::no_window);
  EXPECT_EQ(kit_window_bottom_text("x", 1, 7), kit_error::no_window);
  EXPECT_EQ(kit_last_error(), kit_error::no_window);
}

struct TitleCase {
  int left, right;
  const char* text;
  int error;
  int col;  // first column, when drawn
};

// The column is left + (width - length) / 2, rounded down: for 14 to 66 and 23 characters, 14 + 30
// / 2 = 29. A title may be at most width - 2 long, so both corners survive.
TEST_F(Windows, TitleIsCentredBetweenTheTopCorners) {
  const TitleCase cases[] = {
      {14, 66, " Updating 'QBASIC.EXE' ", 0, 29},  // width 53, length 23
      {5, 68, "  Help  ", 0, 33},                  // width 64, length 8
      {5, 68, "  Installation  Help  ", 0, 26},    // length 22
      {14, 66, "  Installing SELMASK  ", 0, 29},     // (53 - 22) / 2 rounds down
      {10, 19, "abcde", 0, 12},
      {10, 19, "12345678", 0, 11},                 // fills the top edge exactly
      {10, 19, "123456789", 5, 0},                 // would cover a corner
      {10, 19, "", 0, 15},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.text);
    machine::reset();
    ASSERT_NE(kit_open_window(7, c.left, 11, c.right, 1, 112, 112), 0);
    auto before = snapshot();
    EXPECT_EQ(kit_window_title(c.text, 113), c.error);
    EXPECT_EQ(kit_last_error(), c.error);
    if (c.error) {
      EXPECT_EQ(snapshot(), before);
      continue;
    }
    int len = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(text_at(7, c.col, len), c.text);
    for (int i = 0; i < len; ++i) EXPECT_EQ(attr(7, c.col + i), 113);
    EXPECT_EQ(ch(7, c.left), 201);
    EXPECT_EQ(ch(7, c.right), 187);
    // The cells next to the title must still be border: 205, or the corner itself when the title
    // fills the edge. An empty title draws nothing, so it has no neighbours to check.
    if (len) {
      EXPECT_EQ(ch(7, c.col - 1), c.col - 1 == c.left ? 201 : 205);
      EXPECT_EQ(ch(7, c.col + len), c.col + len == c.right ? 187 : 205);
    }
  }
}

struct BottomCase {
  const char* text;
  int offset;
  int error;
};

// Offsets count from the left corner's column, and the text must end within the width: 5 + 48 = 53
// fits, 5 + 49 = 54 does not. Unlike a title, it may cover the right corner. The huge offset must
// be refused even though adding the length to it would overflow an int.
TEST_F(Windows, BottomTextStaysWithinTheWindowOrIsNotDrawn) {
  // The progress window: 53 columns, 14 to 66.
  const std::string longest(48, 'x');
  const std::string too_long(49, 'x');
  const BottomCase cases[] = {
      {" Processing Compleated ", 5, 0},
      {longest.c_str(), 5, 0},  // ends on the right corner cell
      {too_long.c_str(), 5, 5},
      {"Abort ", 12, 0},
      {"x", 52, 0},
      {"x", 53, 5},
      {"x", -1, 5},
      {"x", 0x7FFFFFFF, 5},
  };
  for (const BottomCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " at " << c.offset);
    machine::reset();
    ASSERT_NE(kit_open_window(7, 14, 11, 66, 1, 112, 112), 0);
    auto before = snapshot();
    EXPECT_EQ(kit_window_bottom_text(c.text, c.offset, 116), c.error);
    if (c.error) {
      EXPECT_EQ(snapshot(), before);
      continue;
    }
    int len = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(text_at(11, 14 + c.offset, len), c.text);
    EXPECT_EQ(attr(11, 14 + c.offset), 116);
    EXPECT_EQ(ch(11, 14 + c.offset - 1), c.offset == 1 ? 200 : 205);
  }
}

TEST_F(Windows, HandlesArePositiveAndDistinctAndTheResetStartsOver) {
  std::set<WindowHandle> handles;
  for (int i = 0; i < 5; ++i) {
    // All five stay open together, so their handles must differ while in use at the same time.
    WindowHandle h = kit_open_window(i, i, i + 5, i + 10, 0, 7, 7);
    EXPECT_GT(h, 0);
    handles.insert(h);
  }
  EXPECT_EQ(handles.size(), 5u);
  // The fill character and the error are moved off their defaults so that the reset has something
  // to undo.
  kit_fill_char('#');
  kit_set_last_error(9);
  machine::reset();
  // Read before the close below, which records an error of its own.
  EXPECT_EQ(kit_last_error(), 0);
  EXPECT_EQ(kit_close_window(), kit_error::no_window);
  kit_open_window(0, 0, 4, 4, 0, 7, 7);
  EXPECT_EQ(ch(2, 2), ' ');
}

// Numbers without a text of their own, negative ones included, get "Unknown error" rather than a
// null pointer.
TEST_F(Windows, ErrorTexts) {
  const std::pair<int, const char*> cases[] = {
      {0, "No error"}, {2, "Memory allocation error"}, {4, "No active window"},
      {5, "Invalid coordinates"}, {9, "Invalid box type"}, {1, "Unknown error"}, {-3, "Unknown error"},
  };
  for (const auto& [number, text] : cases) EXPECT_STREQ(kit_error_text(number), text) << number;
}

}  // namespace
