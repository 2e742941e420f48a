// Printing into kit windows: positions relative to the interior, clipping
// at the right edge, the print at the window cursor with its control and
// ESC codes, wrapping and scrolling, and horizontal lines.
#include <string>

#include "platform_kit_fixture.h"
#include "test_hooks.h"

namespace {

// A window whose interior is screen rows 3 to 5, columns 11 to 20:
// 3 rows of 10 columns.
class Printing : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The arguments are top, left, bottom, right, border style, border attribute and interior
    // attribute. If the window does not open, the failed ASSERT keeps the test body from running.
    ASSERT_NE(kit_open_window(2, 10, 6, 21, 0, 0x1F, 0x70), 0);
  }
  static std::string interior_row(int row) { return text_at(3 + row, 11, 10); }
};

// One case for the prints at a given place. The centred test leaves col unused, and row_after is
// null where an error is expected because the loops move on before they read it.
struct PrintCase {
  int row, col;
  const char* text;
  int error;
  const char* row_after;  // the interior row, when printed
};

TEST_F(Printing, PrintStartsInsideTheInteriorAndIsCutAtItsRightEdge) {
  const PrintCase cases[] = {
      {0, 0, "Hello", 0, "Hello     "},
      {1, 7, "ABCDEF", 0, "       ABC"},
      {2, 9, "xyz", 0, "         x"},
      {0, 0, "0123456789ABC", 0, "0123456789"},
      {0, 3, "", 0, "          "},
      {-1, 0, "x", 5, nullptr},
      {3, 0, "x", 5, nullptr},
      {0, -1, "x", 5, nullptr},
      {0, 10, "x", 5, nullptr},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << c.text);
    // The cases share one window, so its rows are blanked first; otherwise text from an earlier
    // case would show up in row_after.
    for (int row = 0; row < 3; ++row) kit_print(row, 0, 0x70, "          ");
    auto before = snapshot();
    EXPECT_EQ(kit_print(c.row, c.col, 0x4E, c.text), c.error);
    EXPECT_EQ(kit_last_error(), c.error);
    if (c.error) {
      // A refused print must not change a single cell, not even the part that would have fitted.
      EXPECT_EQ(snapshot(), before);
      continue;
    }
    EXPECT_EQ(interior_row(c.row), c.row_after);
    EXPECT_EQ(ch(3 + c.row, 21), 179);  // the border stays
    EXPECT_EQ(attr(3 + c.row, 21), 0x1F);
  }
  // "ab" fills interior columns 2 and 3, which are screen columns 13 and 14. Column 15 is the
  // first cell after it and keeps the blanks' attribute.
  kit_print(0, 2, 0x4E, "ab");
  EXPECT_EQ(attr(3, 13), 0x4E);
  EXPECT_EQ(attr(3, 15), 0x70);
}

// The column given is that of the last character: "XYZ" at 9 fills columns 7 to 9, and "abcde" at
// 4 starts exactly at 0. At 3 it would start at -1, which is refused and not cut, unlike text that
// runs over the right edge in kit_print.
TEST_F(Printing, RightAlignedTextEndsAtItsColumn) {
  const PrintCase cases[] = {
      {0, 9, "XYZ", 0, "       XYZ"},
      {1, 4, "abcde", 0, "abcde     "},
      {2, 5, "", 0, "          "},
      {0, 3, "abcde", 5, nullptr},  // would start left of the interior
      {0, 10, "a", 5, nullptr},
      {3, 5, "a", 5, nullptr},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << c.text);
    for (int row = 0; row < 3; ++row) kit_print(row, 0, 0x70, "          ");
    auto before = snapshot();
    EXPECT_EQ(kit_print_right(c.row, c.col, 0x4E, c.text), c.error);
    if (c.error) {
      EXPECT_EQ(snapshot(), before);
      continue;
    }
    EXPECT_EQ(interior_row(c.row), c.row_after);
  }
}

TEST_F(Printing, StatusLineTextsEndWhereTheyAreAligned) {
  // Style 5 has no border, so a window one row high still has an interior, and its columns are
  // screen columns. "[ESC]" ends at 72 and starts at 68, "Quit " ends at 78 and starts at 74, and
  // column 73 between them keeps the window's own attribute.
  ASSERT_NE(kit_open_window(24, 0, 24, 79, 5, 0, 119), 0);
  EXPECT_EQ(kit_print_right(0, 72, 116, "[ESC]"), 0);
  EXPECT_EQ(kit_print_right(0, 78, 112, "Quit "), 0);
  EXPECT_EQ(text_at(24, 68, 11), "[ESC] Quit ");
  EXPECT_EQ(attr(24, 68), 116);
  EXPECT_EQ(attr(24, 72), 116);
  EXPECT_EQ(attr(24, 73), 119);
  EXPECT_EQ(attr(24, 74), 112);
}

// The start column is half the free space, rounded down: "abc" leaves 7 of 10 columns free and
// starts at 3. Text wider than the interior is refused, not cut.
TEST_F(Printing, CentredTextOrNothing) {
  const PrintCase cases[] = {
      {0, 0, "ab", 0, "    ab    "},
      {1, 0, "abc", 0, "   abc    "},
      {2, 0, "0123456789", 0, "0123456789"},
      {0, 0, "0123456789A", 5, nullptr},
      {3, 0, "a", 5, nullptr},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.text);
    for (int row = 0; row < 3; ++row) kit_print(row, 0, 0x70, "          ");
    auto before = snapshot();
    EXPECT_EQ(kit_print_centred(c.row, 0x4E, c.text), c.error);
    if (c.error) {
      EXPECT_EQ(snapshot(), before);
      continue;
    }
    EXPECT_EQ(interior_row(c.row), c.row_after);
  }
}

TEST_F(Printing, OneCharacterAndTheCursor) {
  EXPECT_EQ(kit_print_char(2, 9, 0x4E, 219), 0);
  EXPECT_EQ(ch(5, 20), 219);
  EXPECT_EQ(attr(5, 20), 0x4E);
  EXPECT_EQ(kit_print_char(2, 10, 0x4E, 'x'), kit_error::coordinates);

  // Interior 1, 4 is screen 4, 15, as the interior starts at 3, 11. The refused move further down
  // must leave the cursor there.
  EXPECT_EQ(kit_goto(1, 4), 0);
  int row = -1, col = -1;
  kit_read_cursor(&row, &col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 15);
  EXPECT_EQ(kit_goto(3, 0), kit_error::coordinates);
  kit_read_cursor(&row, &col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 15);
}

TEST_F(Printing, EveryPrintNeedsAWindow) {
  kit_close_all_windows();
  EXPECT_EQ(kit_print(0, 0, 7, "x"), kit_error::no_window);
  EXPECT_EQ(kit_print_right(0, 0, 7, "x"), kit_error::no_window);
  EXPECT_EQ(kit_print_centred(0, 7, "x"), kit_error::no_window);
  EXPECT_EQ(kit_print_char(0, 0, 7, 'x'), kit_error::no_window);
  EXPECT_EQ(kit_goto(0, 0), kit_error::no_window);
  EXPECT_EQ(kit_puts("x"), kit_error::no_window);
  EXPECT_EQ(kit_printf("%d", 1), kit_error::no_window);
  EXPECT_EQ(kit_hline(0, 0, 1, 0, 7), kit_error::no_window);
  // The result of kit_text_attr is seen only through the last error, so the error left by the
  // calls above is cleared first.
  kit_set_last_error(0);
  kit_text_attr(7);
  EXPECT_EQ(kit_last_error(), kit_error::no_window);
}

// Input and outcome of one kit_puts call in a new window. The text is passed as a C string, so a
// zero byte in it would end it early.
struct PutsCase {
  const char* name;
  std::string text;
  const char* rows[3];
  int cursor_row, cursor_col;  // hardware cursor, interior-relative
};

// Some literals are split after \x1b because a hex escape takes in every hex digit that follows:
// "\x1bC" would be read as one longer escape. R is no hex digit and needs no split. The byte after
// R or C is a row or column counted from 0, so \x03 is one row too far here and \x0a one column
// too far.
TEST_F(Printing, PutsActsOnControlAndEscCodes) {
  const PutsCase cases[] = {
      {"newline", "AB\nC", {"AB        ", "C         ", "          "}, 1, 1},
      {"return", "ABC\rX", {"XBC       ", "          ", "          "}, 0, 1},
      {"backspace", "AB\b\bX\b\b\bY", {"YB        ", "          ", "          "}, 0, 1},
      {"row and column", "\x1bR\x02\x1b" "C\x03Z", {"          ", "          ", "   Z      "}, 2, 4},
      {"wrap", "0123456789AB", {"0123456789", "AB        ", "          "}, 1, 2},
      {"full row waits", "0123456789", {"0123456789", "          ", "          "}, 0, 9},
      {"backspace after a full row", "0123456789\bX", {"012345678X", "          ", "          "}, 0, 9},
      {"scroll", "a\nb\nc\nd", {"b         ", "c         ", "d         "}, 2, 1},
      {"scroll on wrap", "\x1bR\x02" "0123456789x", {"          ", "0123456789", "x         "}, 2, 1},
      {"bottom row filled", "\x1bR\x02" "0123456789", {"          ", "          ", "0123456789"}, 2, 9},
      {"row outside ignored", "\x1bR\x03Q", {"Q         ", "          ", "          "}, 0, 1},
      {"column outside ignored", "\x1b" "C\x0aQ", {"Q         ", "          ", "          "}, 0, 1},
      {"unknown code", "\x1bQ!", {"Q!        ", "          ", "          "}, 0, 2},
      {"cut-off code", "A\x1bR", {"A         ", "          ", "          "}, 0, 1},
  };
  for (const PutsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The window cursor and text attribute carry over from one kit_puts to the next, so each case
    // gets a new machine and window.
    machine::reset();
    ASSERT_NE(kit_open_window(2, 10, 6, 21, 0, 0x1F, 0x70), 0);
    kit_puts(c.text.c_str());
    for (int row = 0; row < 3; ++row) EXPECT_EQ(interior_row(row), c.rows[row]) << "row " << row;
    // A full row does not wrap until another character comes. After "0123456789" the cursor shows
    // on column 9, an "A" would go to the next row, and a backspace steps back onto column 9, so
    // that "X" replaces the "9". This is also why filling the bottom row does not scroll.
    EXPECT_EQ(screen().cursor_row, 3 + c.cursor_row);
    EXPECT_EQ(screen().cursor_col, 11 + c.cursor_col);
    EXPECT_EQ(ch(3, 21), 179);
  }
}

TEST_F(Printing, PutsReportsAMoveOutsideTheInterior) {
  // The bad move is reported although the text after it is still printed, and the error does not
  // stick to the next call.
  EXPECT_EQ(kit_puts("\x1bR\x05x"), kit_error::coordinates);
  EXPECT_EQ(kit_puts("y"), 0);
}

TEST_F(Printing, PutsWritesInTheTextAttributeAndScrollsWithIt) {
  kit_print(1, 0, 0x4E, "keep");
  kit_puts("a");
  EXPECT_EQ(attr(3, 11), 0x70);  // the interior attribute at first
  kit_text_attr(0x1E);
  // "b" still prints in 0x1E. ESC A then takes the byte 0x2f as the new attribute, which holds for
  // "c" and stays in force for the scroll below.
  kit_puts("b\x1b" "A\x2f" "c");
  EXPECT_EQ(attr(3, 12), 0x1E);
  EXPECT_EQ(attr(3, 13), 0x2F);
  // The cursor is on row 0, so two newlines bring it to row 2 and the third scrolls. Cells move
  // with their attributes, which is why 0x4E turns up in row 0.
  kit_puts("\n\n\n");  // scrolls once: row 1 moves to row 0
  EXPECT_EQ(interior_row(0), "keep      ");
  EXPECT_EQ(attr(3, 11), 0x4E);
  EXPECT_EQ(attr(5, 15), 0x2F);  // the freed row is blank in the text attribute
  EXPECT_EQ(ch(5, 15), ' ');
  // The scroll stays inside the interior.
  EXPECT_EQ(ch(3, 10), 179);
  EXPECT_EQ(ch(2, 11), 196);
}

TEST_F(Printing, PutsRingsTheBell) {
  kit_puts("a\ab");
  EXPECT_EQ(interior_row(0), "ab        ");
  EXPECT_NE(log().find("--- bell"), std::string::npos);
}

TEST_F(Printing, WindowBelowGetsItsCursorBack) {
  kit_goto(2, 5);
  kit_open_window(10, 10, 14, 30, 0, 7, 7);
  kit_puts("abc");
  kit_close_window();
  EXPECT_EQ(screen().cursor_row, 5);
  EXPECT_EQ(screen().cursor_col, 16);
  // Printing shows that the lower window's own print position came back, not just the cursor on
  // the screen: interior 2, 5 is screen 5, 16.
  kit_puts("z");
  EXPECT_EQ(ch(5, 16), 'z');
}

TEST_F(Printing, FormattedPrintsOfTheDialogs) {
  // The progress number: row, column and attribute as bytes in the text.
  machine::reset();
  ASSERT_NE(kit_open_window(7, 14, 11, 66, 1, 112, 112), 0);
  // The interior starts at screen 8, 15, so row 1 and column 45 are screen 9, 60. The attribute
  // 112 is sent as a byte through %c, and %3d pads the 5 to three places.
  EXPECT_EQ(kit_printf("\x1bR%c\x1b" "C%c\x1b" "A%c%3d%%", 1, 45, 112, 5), 0);
  EXPECT_EQ(text_at(9, 60, 4), "  5%");
  EXPECT_EQ(attr(9, 60), 112);

  // The quit question: the default answer in attribute 'O' under the cursor.
  machine::reset();
  ASSERT_NE(kit_open_window(9, 16, 13, 60, 0, 79, 78), 0);
  // The newline moves to interior row 1, screen row 11. The question with its closing space fills
  // 39 cells from column 17, so "Y" lands on 56. ESC A takes the letter O, 79, as the attribute,
  // and the backspace puts the cursor back on the "Y".
  kit_puts("\n Are you sure you really want to quit? \x1b" "AOY\b");
  EXPECT_EQ(text_at(11, 17, 40), " Are you sure you really want to quit? Y");
  EXPECT_EQ(attr(11, 17), 78);
  EXPECT_EQ(attr(11, 56), 79);
  EXPECT_EQ(screen().cursor_row, 11);
  EXPECT_EQ(screen().cursor_col, 56);

  // A message line; an attribute of 0 is a byte like any other.
  machine::reset();
  ASSERT_NE(kit_open_window(9, 11, 13, 71, 1, 94, 94), 0);
  kit_goto(1, 30 - 5 / 2);
  // The attribute puts a zero byte in the middle of the formatted text. Printing must go by the
  // formatted length, since a C string would end there and "Hello" would be lost.
  kit_printf("\x1b" "A%c%s", 0, "Hello");
  EXPECT_EQ(text_at(11, 40, 5), "Hello");
  EXPECT_EQ(attr(11, 40), 0);
}

TEST_F(Printing, LongFormattedTextIsPrintedWhole) {
  machine::reset();
  ASSERT_NE(kit_open_window(0, 0, 24, 79, 0, 7, 7), 0);  // 23 rows of 78
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  // 1001 characters at 78 to a row: 12 full rows take 936, which leaves the mark at column 64 of
  // row 12. The letter before it is checked too, so a lost or doubled character would show.
  kit_printf("%s#", text.c_str());
  // Character 1000 (counted from 0) is the mark: row 12, column 64.
  EXPECT_EQ(ch(1 + 12, 1 + 64), '#');
  EXPECT_EQ(ch(1 + 12, 1 + 63), 'a' + 999 % 26);
}

// The characters expected for one line style. The junctions follow the style of the line: style 1
// gives 204 on the left under border style 0 here, and also under border style 1 in the next test.
struct LineCase {
  int style;
  int line, left_junction, right_junction;
};

TEST_F(Printing, FullWidthLineJoinsTheBorder) {
  // The introduction's window: interior 60 wide from screen column 10.
  const LineCase cases[] = {
      {0, 196, 195, 180}, {1, 205, 204, 185}, {2, 196, 199, 182}, {3, 205, 198, 181},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.style);
    machine::reset();
    ASSERT_NE(kit_open_window(3, 9, 19, 70, 0, 113, 112), 0);
    // Interior row 1 is screen row 5, and 60 cells reach from one border to the other, so both
    // ends join.
    EXPECT_EQ(kit_hline(1, 0, 60, c.style, 112), 0);
    EXPECT_EQ(ch(5, 9), c.left_junction);
    EXPECT_EQ(attr(5, 9), 113);  // still a border cell
    for (int col = 10; col <= 69; ++col) {
      EXPECT_EQ(ch(5, col), c.line) << col;
      EXPECT_EQ(attr(5, col), 112) << col;
    }
    EXPECT_EQ(ch(5, 70), c.right_junction);
  }
}

TEST_F(Printing, LineTouchesOnlyTheBorderItReaches) {
  fill_pattern();
  ASSERT_NE(kit_open_window(2, 10, 6, 21, 1, 0x1F, 0x70), 0);
  // Columns 2 to 6 touch neither edge, so both border cells stay 186. Below, the line from column
  // 1 is cut to 9 cells and joins only on the right, and the one from column 0 joins only on the
  // left.
  EXPECT_EQ(kit_hline(0, 2, 5, 0, 0x4E), 0);
  EXPECT_EQ(interior_row(0), "  " + std::string(5, '\xc4') + "   ");
  EXPECT_EQ(ch(3, 10), 186);
  EXPECT_EQ(ch(3, 21), 186);
  EXPECT_EQ(kit_hline(1, 1, 100, 3, 0x4E), 0);  // cut at the right edge
  EXPECT_EQ(ch(4, 10), 186);
  EXPECT_EQ(ch(4, 21), 181);
  EXPECT_EQ(kit_hline(2, 0, 3, 1, 0x4E), 0);
  EXPECT_EQ(ch(5, 10), 204);
  EXPECT_EQ(ch(5, 21), 186);

  // Without a line border there is nothing to join.
  for (int style : {4, 5}) {
    SCOPED_TRACE(style);
    machine::reset();
    fill_pattern();
    ASSERT_NE(kit_open_window(2, 10, 6, 21, style, 0x1F, 0x70), 0);
    auto before = snapshot();
    // Style 5 has no margin: the interior is the whole window, 12 columns from 10, and its row 1
    // is screen row 3. Style 4 keeps a margin one cell wide, which gives 10 columns from 11 and
    // screen row 4.
    int inner_left = style == 5 ? 10 : 11, width = style == 5 ? 12 : 10;
    EXPECT_EQ(kit_hline(1, 0, width, 0, 0x4E), 0);
    auto after = snapshot();
    for (int col = 0; col < 80; ++col) {
      // A cell is two bytes, the character first, so this is the index of a character. Cells
      // outside the line must be unchanged, including the margin of style 4 at columns 10 and 21.
      size_t i = ((style == 5 ? 3 : 4) * 80 + col) * 2;
      bool line = col >= inner_left && col < inner_left + width;
      if (!line) {
        EXPECT_EQ(after[i], before[i]) << col;
      }
    }
  }
}

TEST_F(Printing, LineWithBadStyleOrPlaceDrawsNothing) {
  auto before = snapshot();
  // Lines have styles 0 to 3 only, although a window also accepts 4 and 5. A length of 0 is
  // refused as a bad place, and the single comparison at the end covers all five calls.
  EXPECT_EQ(kit_hline(0, 0, 5, 4, 7), kit_error::box_type);
  EXPECT_EQ(kit_hline(0, 0, 5, -1, 7), kit_error::box_type);
  EXPECT_EQ(kit_hline(3, 0, 5, 0, 7), kit_error::coordinates);
  EXPECT_EQ(kit_hline(0, 10, 5, 0, 7), kit_error::coordinates);
  EXPECT_EQ(kit_hline(0, 0, 0, 0, 7), kit_error::coordinates);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
