// The installer's whole run in a real terminal (a tmux pane), from the
// build's installation disk onto a DOS drive C:, in colour and monochrome;
// Ctrl-C at a prompt; after every run the terminal is back in its normal
// mode and the shell reads a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "tmux_pane.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_file;

const fs::path install_disk = fs::path(BUILD_DIR) / "install-disk";

// A drive C: with an AUTOEXEC.BAT, and a pane that runs the installer from
// the installation disk as the current directory (a hard-disk source).
class InstallerPane {
 public:
  InstallerPane(int width, int height, const std::string& env) : pane(width, height) {
    drive = fs::path(pane.dir()) / "C";
    fs::create_directories(drive / "DOS");
    std::ofstream(drive / "AUTOEXEC.BAT", std::ios::binary) << "@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\\r\n";
    pane.start(env + " DOS_DRIVE_C='" + drive.string() + "' DOS_PATH='C:\\DOS' './INSTALL.EXE'", install_disk.string());
  }
  // Waits for text, then sends keys.
  bool answer(const std::string& text, const std::string& keys) const {
    if (!pane.wait_for_text(text)) return false;
    pane.send_keys(keys);
    return true;
  }

  TmuxPane pane;
  fs::path drive;
};

TEST(InstallerTerminal, WholeRunInstallsAndUpdatesAutoexec) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(install_disk / "INSTALL.EXE")) << "the installation disk is built with the installer";
  struct Run {
    int width, height;
    const char* env;
  };
  for (const Run& run : {Run{80, 25, ""}, Run{100, 30, "NO_COLOR=1"}}) {
    SCOPED_TRACE(std::to_string(run.width) + "x" + std::to_string(run.height) + " " + run.env);
    InstallerPane s(run.width, run.height, run.env);
    ASSERT_TRUE(s.answer("Install program from:", "Enter")) << s.pane.file("err");
    // The host has no floppy drives mapped.
    ASSERT_TRUE(s.answer("Forcing hard disk installation.", "x"));
    ASSERT_TRUE(s.answer("Enter drive and pathname to install to", "Enter"));
    ASSERT_TRUE(s.answer("Do you wish to create it?", "y"));
    // Both bars, full, while the finishing tune plays.
    ASSERT_TRUE(s.pane.wait_for_text("Installation completed"));
    bool file_bar = false, total_bar = false;
    for (const std::string& row : s.pane.rows()) {
      file_bar = file_bar || (row.find("SELMASK.DOC") != std::string::npos &&
                              row.find("████████████████████ 100%") != std::string::npos);
      total_bar = total_bar || (row.find("Total completed") != std::string::npos &&
                                row.find("████████████████████ 100%") != std::string::npos);
    }
    EXPECT_TRUE(file_bar);
    EXPECT_TRUE(total_bar);
    ASSERT_TRUE(s.answer("Do you wish to update the 'AUTOEXEC.BAT' file?", "y"));
    ASSERT_TRUE(s.answer("file was sucessfully updated.", "x"));
    ASSERT_TRUE(s.pane.wait_for_exit());
    EXPECT_EQ(s.pane.status(), 0);
    EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
    EXPECT_TRUE(s.pane.shell_reads_a_line());
    EXPECT_EQ(read_file(s.drive / "KESTOR/SELMASK.EXE"), read_file(install_disk / "SELMASK.EXE"));
    EXPECT_EQ(read_file(s.drive / "KESTOR/SELMASK.DOC"), read_file(install_disk / "SELMASK.DOC"));
    EXPECT_EQ(read_file(s.drive / "AUTOEXEC.BAT"),
              "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nSET TEMP=C:\\\r\n");
    EXPECT_EQ(read_file(s.drive / "AUTOEXEC.001"), "@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\\r\n");
  }
}

TEST(InstallerTerminal, CtrlCAtThePromptInterruptsTheInstallation) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InstallerPane s(80, 25, "");
  ASSERT_TRUE(s.answer("Install program from:", "Enter")) << s.pane.file("err");
  ASSERT_TRUE(s.answer("Forcing hard disk installation.", "x"));
  // Caps Lock is on while the installer runs: letters come with their case
  // swapped.
  ASSERT_TRUE(s.answer("Enter drive and pathname to install to", "C-x d:\\\\Games"));
  ASSERT_TRUE(s.pane.wait_for_text("D:\\gAMES"));
  s.pane.send_keys("C-c");
  ASSERT_TRUE(s.answer("Installation interrupted.", "x"));
  ASSERT_TRUE(s.pane.wait_for_exit());
  EXPECT_EQ(s.pane.status(), 0);
  EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
  EXPECT_TRUE(s.pane.shell_reads_a_line());
  EXPECT_FALSE(fs::exists(s.drive / "KESTOR"));
  EXPECT_EQ(read_file(s.drive / "AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\\r\n");
}

TEST(InstallerTerminal, EscAbortsAndTheTerminalComesBackUnchanged) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  InstallerPane s(80, 25, "");
  ASSERT_TRUE(s.answer("Install program from:", "Escape")) << s.pane.file("err");
  ASSERT_TRUE(s.answer("Installation aborted.", "x"));
  ASSERT_TRUE(s.pane.wait_for_exit());
  EXPECT_EQ(s.pane.status(), 0);
  EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
  // The shell had written nothing on its screen, and nothing is left there.
  for (const std::string& row : s.pane.rows()) EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << row;
  EXPECT_TRUE(s.pane.shell_reads_a_line());
}

}  // namespace
