// The installer program's start-up, run headless: the title background and
// status line, the DOS version check after the one-second pause, the
// user's screen put back at the end, and Ctrl-Break while the title shows.
#include <gtest/gtest.h>

#include "install_ui_harness.h"
#include "title_screen.h"

using namespace install_ui;

namespace {

// Row 24: the status line, "INSTALL  Version 1.0" on the left and
// "[F1] Help " ending at columns 72 and 78.
void expect_status_line(const ScreenDump& dump) {
  std::string row = std::string(2, ' ') + "INSTALL  Version 1.0" + std::string(47, ' ') + "[F1] Help  ";
  ASSERT_EQ(row.size(), 80u);
  EXPECT_EQ(dump.cells(24, 0, 80), row);
  for (int col = 0; col < 80; ++col) {
    int attr = 119;
    if (col >= 2 && col <= 21) attr = 113;
    if (col >= 69 && col <= 72) attr = 116;
    if (col >= 74 && col <= 78) attr = 112;
    EXPECT_EQ(dump.attr_at(24, col), attr) << "column " << col;
  }
}

// The first dump of the one-second pause (frames are logged at delays).
const ScreenDump* pause_dump(const RunResult& r) {
  for (const ScreenDump& dump : r.log.dumps)
    if (dump.event == "delay" && dump.ms == 1000) return &dump;
  return nullptr;
}

void expect_blank_screen_and_home_cursor(const ScreenDump& dump, int rows) {
  ASSERT_EQ(dump.rows(), rows);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(dump.char_at(row, col), ' ') << row << "," << col;
      ASSERT_EQ(dump.attr_at(row, col), 7) << row << "," << col;
    }
  EXPECT_EQ(dump.cursor_row, 0);
  EXPECT_EQ(dump.cursor_col, 0);
  EXPECT_TRUE(dump.cursor_shown);
}

class InstallerStartup : public InstallerRun {};

// Started under DOS 3.30 on each kind of screen: title and status line
// during the pause, then the version box, and after a key the user's
// screen and cursor as they were.
TEST_F(InstallerStartup, OldDosShowsTheTitleThenTheVersionBox) {
  struct Case {
    const char* mode;
    const char* rows;
    int title_attr;
  };
  const Case cases[] = {{"3", "25", 120}, {"7", "25", 7}, {"3", "43", 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + ", rows " + c.rows);
    vars["DOS_VERSION"] = "3.30";
    vars["DOS_SCREEN_MODE"] = c.mode;
    vars["DOS_SCREEN_ROWS"] = c.rows;
    vars["DOS_SCREEN_LOG_FRAMES"] = "1";
    RunResult r = run("x");
    EXPECT_EQ(r.status, 0) << r.err;
    int rows = std::stoi(c.rows);

    const ScreenDump* pause = pause_dump(r);
    ASSERT_NE(pause, nullptr);
    for (int row = 0; row < 24; ++row)
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(pause->char_at(row, col), title_image.bytes[(row * 80 + col) * 2]) << row << "," << col;
        ASSERT_EQ(pause->attr_at(row, col), c.title_attr) << row << "," << col;
      }
    expect_status_line(*pause);
    for (int row = 25; row < rows; ++row)
      EXPECT_EQ(pause->cells(row, 0, 80), std::string(80, ' ')) << row;
    EXPECT_FALSE(pause->cursor_shown);

    const ScreenDump& box = last_key_dump(r);
    EXPECT_GE(box.ms, 1000);
    EXPECT_TRUE(box.contains("This program is used to modify the text editor EDIT"));
    EXPECT_TRUE(box.contains("supplied with versions 5.0, and later of MS-DOS,"));
    EXPECT_TRUE(box.contains("You are currently running DOS version 3.30"));
    EXPECT_TRUE(box.contains(" Press any key to exit "));
    expect_status_line(box);

    ASSERT_EQ(r.log.dumps.back().event, "exit 0");
    expect_blank_screen_and_home_cursor(r.log.dumps.back(), rows);
  }
}

TEST_F(InstallerStartup, VersionFiveAndLaterGoOnToTheDialog) {
  struct Case {
    const char* version;
    const char* shown;  // nullptr: no version box, the dialog comes
  };
  const Case cases[] = {
      {"3.30", "You are currently running DOS version 3.30"},
      {"4.00", "You are currently running DOS version 4.0"},
      {"0.0", "You are currently running DOS version 1.0"},  // DOS 1 reports 0
      {"5.00", nullptr},
      {"6.22", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    vars["DOS_VERSION"] = c.version;
    RunResult r = run("{Esc}x");
    EXPECT_EQ(r.status, 0) << r.err;
    const ScreenDump& first = r.log.dumps.at(0);
    if (c.shown) {
      EXPECT_TRUE(first.contains(c.shown));
      EXPECT_FALSE(r.log.any_with("Installation Infomation"));
    } else {
      EXPECT_FALSE(r.log.any_with("You are currently running"));
      EXPECT_TRUE(first.contains("  Installation Infomation for SELMASK  "));
      EXPECT_TRUE(last_key_dump(r).contains("Installation aborted."));
    }
    EXPECT_EQ(r.log.dumps.back().event, "exit 0");
    expect_blank_screen_and_home_cursor(r.log.dumps.back(), 25);
  }
}

// A Ctrl-Break typed while the title shows only sets the flag that the
// dialog clears when it starts; one typed while the dialog waits ends the
// installation.
TEST_F(InstallerStartup, CtrlBreakDuringTheTitleHasNoEffect) {
  struct Case {
    const char* keys;
    bool reaches_floppy_check;
  };
  const Case cases[] = {
      // The arrow makes the choice look at the flag once more.
      {"{Break}{Right}{Enter}{Esc}x", true},
      {"{Ctrl-C}{Right}{Enter}{Esc}x", true},
      {"{Until:Install program from}{Break}{Until:Installation aborted.}x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    RunResult r = run(c.keys);  // C: only: the floppy check complains
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.log.any_with("No floppy drives detected for this system!"), c.reaches_floppy_check);
    EXPECT_TRUE(last_key_dump(r).contains("Installation aborted."));
  }
}

// Caps Lock is switched on for the run: letters typed come with their case
// swapped.
TEST_F(InstallerStartup, CapsLockIsOnWhileTheInstallerRuns) {
  add_floppies(1);
  RunResult r = run("{Enter}{Ctrl-X}kEstor{Esc}x");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.log.any_with("Enter drive and pathname to install to : KeSTOR"));
}

}  // namespace
