// The installer's start-up on the headless machine, in-process: the title
// background in both forms, the saved screen and its memory, and the Caps
// Lock state the exit puts back.
#include <gtest/gtest.h>

#include <cstring>

#include "bios.h"
#include "install_ui_machine.h"
#include "screen.h"
#include "test_hooks.h"
#include "title_screen.h"

using namespace install_ui;

namespace {

// The two built-in forms of the background: one tile of the three shades,
// 13 columns by 5 rows, over the whole screen, in dark grey on light grey;
// the console form holds the same characters.
TEST(TitleBackgroundForms, OneTileOfShadesInBothForms) {
  bool seen[3] = {};
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      int ch = title_image.bytes[(row * 80 + col) * 2];
      ASSERT_GE(ch, 176) << row << "," << col;
      ASSERT_LE(ch, 178) << row << "," << col;
      seen[ch - 176] = true;
      ASSERT_EQ(title_image.bytes[(row * 80 + col) * 2 + 1], 120) << row << "," << col;
      ASSERT_EQ(ch, title_image.bytes[((row % 5) * 80 + col % 13) * 2]) << row << "," << col;
      if (row < 24 || col < 79) {
        ASSERT_EQ(static_cast<unsigned char>(title_lines.lines[row][col]), ch) << row << "," << col;
      }
    }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  for (int row = 0; row < 24; ++row) EXPECT_EQ(std::strlen(title_lines.lines[row]), 80u) << row;
  EXPECT_EQ(std::strlen(title_lines.lines[24]), 79u);
  EXPECT_EQ(title_image.bytes[3998], 176);  // the cell written through the BIOS
}

class TitleBackground : public HeadlessMachine {};

TEST_F(TitleBackground, ColourModeCopiesTheImageIntoTheFirst25Rows) {
  for (int rows : {25, 43}) {
    SCOPED_TRACE(rows);
    setenv("DOS_SCREEN_ROWS", std::to_string(rows).c_str(), 1);
    restart();
    kit_video_init();
    draw_title_background();
    const ScreenBuffer& screen = machine::screen();
    ASSERT_EQ(screen.rows(), rows);
    EXPECT_EQ(std::memcmp(screen.bytes(), title_image.bytes, 4000), 0);
    for (int row = 25; row < rows; ++row)
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(screen.char_at(row, col), ' ') << row << "," << col;
        ASSERT_EQ(screen.attr_at(row, col), 7) << row << "," << col;
      }
    EXPECT_EQ(screen.cursor_row, 0);
    EXPECT_EQ(screen.cursor_col, 0);
  }
}

TEST_F(TitleBackground, MonochromeWritesTextInTheAttributeUnderTheCursor) {
  setenv("DOS_SCREEN_MODE", "7", 1);
  restart();
  // Blinking black on light grey under the cursor: the console writes in
  // it without the blink bit.
  machine::screen().put(0, 0, ' ', 0xF0);
  kit_video_init();
  draw_title_background();
  const ScreenBuffer& screen = machine::screen();
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(screen.char_at(row, col), title_image.bytes[(row * 80 + col) * 2]) << row << "," << col;
      // The BIOS writes the last cell's character only; it keeps its own
      // attribute.
      ASSERT_EQ(screen.attr_at(row, col), row == 24 && col == 79 ? 7 : 0x70) << row << "," << col;
    }
  // No scroll, and the cursor stays in the last cell.
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_col, 79);
}

class Startup : public HeadlessMachine {
 protected:
  void configure() override { setenv("DOS_VERSION", "3.30", 1); }
};

TEST_F(Startup, ExitPutsCapsLockBackAsItWas) {
  struct Case {
    const char* version;
    const char* keys;  // what ends the run
    uint8_t at_start;
  };
  const Case cases[] = {
      {"3.30", "x", 0},                                  // ends before Caps Lock is set
      {"3.30", "x", kb_flag_caps_lock},
      {"6.22", "\x1b" "x", 0},                           // aborted in the dialog
      {"6.22", "\x1b" "x", kb_flag_caps_lock},
      {"6.22", "\x1b" "x", 0x20},                        // Num Lock stays as it is
      {"6.22", "\x1b" "x", static_cast<uint8_t>(0x20 | kb_flag_caps_lock)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " flags " + std::to_string(c.at_start));
    setenv("DOS_VERSION", c.version, 1);
    restart();
    machine::set_keyboard_flags(c.at_start);
    push_text(c.keys);
    EXPECT_EQ(run_to_exit([] { run_installer(); }), 0);
    EXPECT_EQ(machine::keyboard_flags(), c.at_start);
  }
}

TEST_F(Startup, ExitRestoresScreenAndCursor) {
  // Something on the user's screen and the cursor in the middle of it.
  ScreenBuffer& screen = machine::screen();
  for (int col = 0; col < 80; ++col) screen.put(3, col, static_cast<uint8_t>('A' + col % 26), 0x1E);
  screen.cursor_row = 4;
  screen.cursor_col = 0;
  std::vector<uint8_t> before(screen.bytes(), screen.bytes() + screen.byte_count());
  push_text("x");
  ASSERT_EQ(run_to_exit([] { run_installer(); }), 0);
  const ScreenBuffer& after = machine::screen();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.bytes()));
  EXPECT_EQ(after.cursor_row, 4);
  EXPECT_EQ(after.cursor_col, 0);
  EXPECT_TRUE(after.cursor_visible);
  ScreenLog log = screen_log();
  EXPECT_TRUE(log.any_with("You are currently running DOS version 3.30"));
}

TEST_F(Startup, NoMemoryForTheSavedScreenEndsWithStatus3) {
  kit_test_fail_allocation(1);  // the screen copy is the first allocation
  testing::internal::CaptureStdout();
  int status = run_to_exit([] { run_installer(); });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 3);
  EXPECT_EQ(out, "\nMemory allocation error\n");
  EXPECT_FALSE(screen_log().any_with("You are currently running"));
}

}  // namespace
