// The kit's cursor, whole-screen copy, video set-up, mouse and speaker.
#include <string>

#include "platform_kit_fixture.h"
#include "test_hooks.h"

namespace {

using Devices = KitTest;

// The log line expected for one call. The pitch is 1193182 divided by the divisor, rounded: 2000
// gives 596.6, logged as 597. Ticks come 18.2 to the second, so 5 last 274.7 ms, logged as 275. A
// divisor of 0 counts as 65536, which gives 18 Hz.
struct ToneCase {
  unsigned divisor, ticks;
  const char* logged;
};

TEST_F(Devices, TonesInHertzAndMilliseconds) {
  const ToneCase cases[] = {
      {1000, 1, "--- tone 1193 Hz 55 ms"}, {2000, 1, "--- tone 597 Hz 55 ms"},
      {3000, 1, "--- tone 398 Hz 55 ms"},  {1500, 5, "--- tone 795 Hz 275 ms"},
      {1000, 3, "--- tone 1193 Hz 165 ms"}, {0, 1, "--- tone 18 Hz 55 ms"},
      {1, 182, "--- tone 1193182 Hz 10000 ms"},
  };
  for (const ToneCase& c : cases) kit_sound(c.divisor, c.ticks);
  std::string logged = log();
  size_t at = 0;
  // Each search starts at the previous match, so the lines must stand in the order of the calls.
  // Once one is missing, the later ones fail as well, since a search from npos finds nothing.
  for (const ToneCase& c : cases) {
    at = logged.find(c.logged, at);
    EXPECT_NE(at, std::string::npos) << c.logged << "\n" << logged;
  }
  kit_bell();
  EXPECT_NE(log().find("--- bell"), std::string::npos);
}

TEST_F(Devices, VideoSetUpReadsTheAdapter) {
  // The fixture has already reset the machine with these variables unset, so it is reset again
  // once they are set.
  setenv("DOS_SCREEN_MODE", "7", 1);
  setenv("DOS_SCREEN_ROWS", "50", 1);
  machine::reset();
  kit_video_init();
  EXPECT_EQ(kit_video_mode(), 7);
  EXPECT_EQ(kit_video_rows(), 50);
  EXPECT_EQ(screen().rows(), 50);
  EXPECT_EQ(kit_video_columns(), 80);
}

TEST_F(Devices, CursorShapeSurvivesHiding) {
  kit_cursor_block();
  kit_hide_cursor();
  EXPECT_FALSE(screen().cursor_visible);
  kit_show_cursor();
  EXPECT_TRUE(screen().cursor_visible);
  EXPECT_EQ(screen().cursor_shape, CursorShape::block);
  kit_cursor_underline();
  EXPECT_EQ(screen().cursor_shape, CursorShape::underline);

  kit_set_cursor(23, 1);
  int row = -1, col = -1;
  kit_read_cursor(&row, &col);
  EXPECT_EQ(row, 23);
  EXPECT_EQ(col, 1);
  // Each of these breaks one bound of a screen of 25 rows and 80 columns, and each must leave the
  // cursor at 23, 1.
  kit_set_cursor(25, 0);
  kit_set_cursor(0, 80);
  kit_set_cursor(-1, 3);
  kit_read_cursor(&row, &col);
  EXPECT_EQ(row, 23);
  EXPECT_EQ(col, 1);
}

TEST_F(Devices, SavedScreenComesBackWhole) {
  fill_pattern();
  auto original = snapshot();
  uint8_t* saved = kit_save_screen();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(kit_last_error(), 0);
  kit_open_window(0, 0, 24, 79, 1, 0x1F, 0x1F);
  screen().fill('x', 7);
  kit_restore_screen(saved);
  EXPECT_EQ(snapshot(), original);
  kit_restore_screen(nullptr);  // nothing to do
}

TEST_F(Devices, SavingTheScreenCanRunOutOfMemory) {
  // Makes the next allocation fail, and only that one: the second save below succeeds.
  kit_test_fail_allocation(1);
  EXPECT_EQ(kit_save_screen(), nullptr);
  EXPECT_EQ(kit_last_error(), kit_error::memory);
  uint8_t* saved = kit_save_screen();
  EXPECT_NE(saved, nullptr);
  kit_restore_screen(saved);
}

TEST_F(Devices, CopyOfASmallerScreenRestoresOnlyWhatItHolds) {
  // Saved before the adapter sized the screen to 50 rows.
  setenv("DOS_SCREEN_ROWS", "50", 1);
  machine::reset();
  fill_pattern();
  uint8_t* saved = kit_save_screen();
  // Taken at 25 rows, so it holds 4000 bytes. Row 40 of the enlarged screen lies beyond them and
  // must stay blank after the restore.
  auto original = snapshot();
  kit_video_init();
  ASSERT_EQ(screen().rows(), 50);
  kit_restore_screen(saved);
  EXPECT_EQ(std::vector<uint8_t>(screen().bytes(), screen().bytes() + original.size()), original);
  EXPECT_EQ(ch(40, 0), ' ');
}

TEST_F(Devices, ThereIsNoMouse) {
  EXPECT_EQ(kit_mouse_init(), 0);
  auto before = snapshot();
  kit_mouse_flags(3);
  kit_mouse_move(12, 49);
  kit_mouse_show();
  kit_mouse_hide();
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
