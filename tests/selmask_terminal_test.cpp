// selmask's whole run in a real terminal (a tmux pane): the introduction,
// the mask entry, the patch and the closing box, in colour and in
// monochrome, at 80 by 25 and larger, across a resize, and Ctrl-C at the
// prompt; after every run the terminal is back in its normal mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform_terminal_tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string kOriginal = std::string("MZ\x90\0", 4) + std::string(200, 'a') + "*.TXT" + std::string(50, 'b');

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A DOS drive C: with the editor in C:\DOS, and a pane that runs selmask
// from C:\.
class SelmaskPane {
 public:
  SelmaskPane(int width, int height, const std::string& env) : pane(width, height) {
    drive = fs::path(pane.dir()) / "C";
    fs::create_directories(drive / "DOS");
    std::ofstream(drive / "DOS/QBASIC.EXE", std::ios::binary) << kOriginal;
    pane.start(env + " DOS_DRIVE_C='" + drive.string() + "' DOS_PATH='C:\\DOS' '" + SELMASK_EXE + "'",
               drive.string());
  }
  // Where the 80 by 25 screen sits: the row and column of its top left.
  std::pair<int, int> origin() const {
    std::vector<std::string> rows = pane.rows();
    for (size_t r = 0; r < rows.size(); ++r) {
      size_t at = rows[r].find("SELMASK   Version 1.0");
      if (at != std::string::npos) return {static_cast<int>(r) - 24, static_cast<int>(at) - 3};
    }
    return {-1, -1};
  }
  // The text of the emulated screen's row, count columns from col.
  std::string screen_text(int row, int col, int count) const {
    auto [top, left] = origin();
    std::vector<std::string> rows = pane.rows();
    if (top < 0 || top + row >= static_cast<int>(rows.size())) return {};
    return utf8_columns(rows[top + row], left + col, count);
  }
  std::string editor() const { return read_file(drive / "DOS/QBASIC.EXE"); }

  TmuxPane pane;
  fs::path drive;
};

struct WholeRun {
  const char* name;
  int width, height;
  const char* env;
  int resize_width, resize_height;  // 0: no resize during the mask entry
};

TEST(SelmaskTerminal, WholeRunPatchesAndPutsTheTerminalBack) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const WholeRun runs[] = {
      {"colour at 80x25", 80, 25, "", 0, 0},
      {"monochrome at 100x30", 100, 30, "NO_COLOR=1", 0, 0},
      {"resized during the mask entry", 80, 25, "", 120, 40},
  };
  for (const WholeRun& run : runs) {
    SCOPED_TRACE(run.name);
    SelmaskPane s(run.width, run.height, run.env);
    ASSERT_TRUE(s.pane.wait_for_text("This program is used to change the file selection mask")) << s.pane.file("err");
    // Interior row 3 of the window over rows 3 to 19, columns 9 to 70.
    EXPECT_EQ(s.screen_text(7, 12, 55), "This program is used to change the file selection mask ");
    EXPECT_EQ(s.screen_text(3, 9, 1), "┌");
    EXPECT_EQ(s.screen_text(5, 9, 3), "╞══");
    std::string coloured;
    for (const std::string& row : s.pane.rows(true)) coloured += row;
    // The desktop's blue background is sent as a colour only in colour.
    bool has_blue_background = coloured.find("44m") != std::string::npos ||
                               coloured.find(";44") != std::string::npos;
    EXPECT_EQ(has_blue_background, std::string(run.env).empty());

    s.pane.send_keys("Enter");
    ASSERT_TRUE(s.pane.wait_for_text("Enter New File Extension Mask Value"));
    if (run.resize_width) {
      s.pane.resize(run.resize_width, run.resize_height);
      ASSERT_TRUE(TmuxPane::wait_until([&] {
        return s.origin() == std::make_pair((run.resize_height - 25) / 2, (run.resize_width - 80) / 2);
      })) << "screen not centred after the resize";
      EXPECT_EQ(s.screen_text(11, 18, 37), "Enter New File Extension Mask Value  ");
    }
    s.pane.send_keys("C-x BAS Enter");
    ASSERT_TRUE(s.pane.wait_for_text("'QBASIC.EXE' successfully updated.")) << s.pane.file("err");
    s.pane.send_keys("x");
    ASSERT_TRUE(s.pane.wait_for_exit());
    EXPECT_EQ(s.pane.status(), 0);
    EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
    EXPECT_TRUE(s.pane.shell_reads_a_line());
    std::string patched = kOriginal;
    patched.replace(patched.find("TXT"), 3, "BAS");
    EXPECT_EQ(s.editor(), patched);
    EXPECT_EQ(read_file(s.drive / "DOS/QBASIC.BAK"), kOriginal);
  }
}

TEST(SelmaskTerminal, CtrlCAtThePromptEndsWithNothingChanged) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SelmaskPane s(80, 25, "");
  ASSERT_TRUE(s.pane.wait_for_text("This program is used to change")) << s.pane.file("err");
  s.pane.send_keys("Enter");
  ASSERT_TRUE(s.pane.wait_for_text("Enter New File Extension Mask Value"));
  s.pane.send_keys("C-c");
  ASSERT_TRUE(s.pane.wait_for_exit());
  EXPECT_EQ(s.pane.status(), 0);
  EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
  EXPECT_TRUE(s.pane.shell_reads_a_line());
  EXPECT_EQ(s.editor(), kOriginal);
  EXPECT_FALSE(fs::exists(s.drive / "DOS/QBASIC.BAK"));
}

}  // namespace
