// The installer's title screen in a real terminal (a detached tmux pane of
// 80 by 25): the shaded background, the status line and the version box
// under an old DOS, and the user's screen back after the key.
#include <gtest/gtest.h>

#include <filesystem>

#include "install_ui_harness.h"
#include "title_screen.h"
#include "tmux_pane.h"

using namespace install_ui;

namespace {

TEST(InstallerTerminal, TitleStatusLineAndVersionBoxThenTheScreenBack) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  std::filesystem::path c = tree.dir("c");
  TmuxPane pane(80, 25);
  pane.start("DOS_DRIVE_C='" + c.string() + "' DOS_VERSION=3.30 '" + INSTALL_EXE + "'", c.string());
  ASSERT_TRUE(pane.wait_for_text("You are currently running DOS version 3.30")) << pane.file("err");

  std::vector<std::string> rows = pane.rows();
  ASSERT_GE(rows.size(), 25u);
  // Rows the box leaves alone show the background as it is built in (its
  // shadow on row 16 changes colours only).
  for (int row : {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23}) {
    std::string expected;
    for (int col = 0; col < 80; ++col) expected += static_cast<char>(title_image.bytes[(row * 80 + col) * 2]);
    EXPECT_EQ(rows[row], utf8(expected)) << "row " << row;
  }
  EXPECT_EQ(rows[24].rfind("  INSTALL  Version 1.0", 0), 0u) << rows[24];
  EXPECT_NE(rows[24].find("[F1] Help"), std::string::npos) << rows[24];
  EXPECT_NE(rows[15].find("Press any key to exit"), std::string::npos) << rows[15];

  pane.send_keys("x");
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.status(), 0);
  // The terminal's own screen is back: the shell had written nothing.
  ASSERT_TRUE(TmuxPane::wait_until([&] { return !pane.shows("INSTALL  Version 1.0"); }));
  for (const std::string& row : pane.rows()) EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << row;
}

}  // namespace
