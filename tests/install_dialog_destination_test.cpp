// The installation dialog's destination entry and free-space test, run
// headless: what is made of the typed text, the offer to create the
// directory, the refusals, and the free space against the bytes needed.
#include <gtest/gtest.h>

#include <filesystem>

#include "install_ui_harness.h"

using namespace install_ui;

namespace {

const std::string label = "Enter drive and pathname to install to : ";

// Caps Lock is on while the installer runs: a script types the letters
// with the other case to deliver these.
std::string typed(const std::string& text) {
  std::string keys;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    keys += c;
  }
  return keys;
}

// The field's contents as a dump shows them (the 18 cells after the label).
std::string field_text(const ScreenDump& d) {
  int row = d.find_row(label);
  if (row < 0) return "<no field>";
  int col = d.find_col(row, label) + static_cast<int>(label.size());
  std::string cells = d.cells(row, col, 18);
  return cells.substr(0, cells.find_last_not_of(' ') + 1);
}

// Dumps taken after the first one showing the text.
std::vector<const ScreenDump*> dumps_after(const RunResult& r, const std::string& text) {
  std::vector<const ScreenDump*> after;
  bool seen = false;
  for (const ScreenDump& d : r.log.dumps) {
    if (seen) after.push_back(&d);
    else seen = d.contains(text);
  }
  return after;
}

// "You have N, you need M" of the box that ends the run; the bytes needed
// are the program's own figure (-1 when the box is not there).
long bytes_had(const RunResult& r) {
  const ScreenDump& box = last_key_dump(r);
  int row = box.find_row("You have ");
  if (row < 0) return -1;
  std::string text = box.row_utf8(row);
  return std::stol(text.substr(text.find("You have ") + 9));
}
long bytes_needed(const RunResult& r) {
  const ScreenDump& box = last_key_dump(r);
  int row = box.find_row(", you need ");
  if (row < 0) return -1;
  std::string text = box.row_utf8(row);
  return std::stol(text.substr(text.find(", you need ") + 11));
}

class InstallDialogDestination : public InstallerRun {
 protected:
  void SetUp() override {
    InstallerRun::SetUp();
    add_floppies(1);  // no "No floppy drives" box on the way
  }
  // Accepts the hard disk, then types text over the default.
  RunResult enter(const std::string& text, const std::string& then) {
    return run("{Enter}{Ctrl-X}" + typed(text) + "{Enter}" + then);
  }
};

// The text after tidying, as the question to create the directory names
// it; N goes back to the field with that text.
TEST_F(InstallDialogDestination, TheTypedTextIsCutAtABlankAndLosesATrailingBackslash) {
  struct Case {
    const char* typed;
    const char* tested;
  };
  const Case cases[] = {
      {"C:\\KESTOR", "C:\\KESTOR"},  {"C:\\KESTOR\\", "C:\\KESTOR"},
      {"C:\\MY DIR", "C:\\MY"},      {"C:\\MY DIR\\", "C:\\MY"},
      {"C:\\A\\ B", "C:\\A\\"},      {"C:\\SEL\\TOOLS\\", "C:\\SEL\\TOOLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RunResult r = enter(c.typed, "n{Esc}x");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string question = std::string("Error: directory '") + c.tested + "' not found.";
    const ScreenDump* asked = r.log.first_with(question);
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->contains("Do you wish to create it? N"));
    std::vector<const ScreenDump*> after = dumps_after(r, question);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(field_text(*after[0]), c.tested);
    EXPECT_TRUE(last_key_dump(r).contains("Installation aborted."));
    EXPECT_TRUE(std::filesystem::is_empty(c_drive));  // nothing created
  }
}

TEST_F(InstallDialogDestination, TheDefaultIsOfferedForCreationAndCreated) {
  vars["DOS_DISK_FREE_C"] = "512";
  RunResult r = run("{Enter}{Enter}y{Until:Press any key to exit}x");
  EXPECT_EQ(r.status, 0) << r.err;
  const ScreenDump* field = r.log.first_with(label);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field_text(*field), "C:\\KESTOR");
  EXPECT_TRUE(r.log.any_with("Error: directory 'C:\\KESTOR' not found."));
  EXPECT_TRUE(std::filesystem::is_directory(c_drive / "KESTOR"));
  // The directory stays when the free-space test then fails.
  const ScreenDump& box = last_key_dump(r);
  EXPECT_TRUE(box.contains("Unable to install software, not enough free disk space."));
  EXPECT_EQ(bytes_had(r), 512);
  EXPECT_GT(bytes_needed(r), 512);
}

TEST_F(InstallDialogDestination, WithoutDriveAndBackslashTheFieldComesBackWithTheText) {
  for (const char* text : {"KESTOR", "C:KESTOR", "\\KESTOR", "C\\KESTOR"}) {
    SCOPED_TRACE(text);
    RunResult r = enter(text, "{Enter}{Esc}x");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string first_line = "You must enter both the drive, and";
    const ScreenDump* box = r.log.first_with(first_line);
    ASSERT_NE(box, nullptr);
    for (const char* line : {"the path name to the directory to", "install the software in, as in ...",
                             "C:\\SELMASK", " Press any key to continue "})
      EXPECT_TRUE(box->contains(line)) << line;
    std::vector<const ScreenDump*> after = dumps_after(r, first_line);
    ASSERT_FALSE(after.empty());
    EXPECT_FALSE(after[0]->contains(first_line));
    EXPECT_EQ(field_text(*after[0]), text);
    EXPECT_FALSE(r.log.any_with("not found."));
  }
}

// Directories DOS cannot make end the run with the installer's own box,
// and nothing is made on the host: a second level, names with characters
// DOS refuses, and the root of a floppy drive with no disk in it.
TEST_F(InstallDialogDestination, DirectoriesThatCannotBeMadeEndTheRun) {
  for (const char* text : {"C:\\NEW\\SUB", "c:\\k*", "C:\\A+B", "C:\\K[1]", "a:\\"}) {
    SCOPED_TRACE(text);
    start_over();
    const std::filesystem::path no_disk = tree.dir("floppy") / "none";
    vars["DOS_DRIVE_A"] = no_disk.string();
    RunResult r = enter(text, "y{Until:Press any key to exit}x");
    EXPECT_EQ(r.status, 0) << r.err;
    const ScreenDump& box = last_key_dump(r);
    EXPECT_TRUE(box.contains("!! Fatal Error !! Unable to create destination directory"));
    EXPECT_TRUE(box.contains("Installation aborted"));
    EXPECT_TRUE(std::filesystem::is_empty(c_drive));
    EXPECT_FALSE(std::filesystem::exists(no_disk));
  }
}

// Shift with Caps Lock on gives a lower-case drive letter: it names the
// same drive as the capital, here C: (512 bytes free) while the current
// drive is D: (1024 bytes free).
TEST_F(InstallDialogDestination, ALowerCaseDriveLetterIsThatDriveForTheFreeSpace) {
  std::filesystem::create_directory(c_drive / "KESTOR");
  vars["DOS_DISK_FREE_C"] = "512";
  vars["DOS_DRIVE_D"] = tree.dir("d").string();
  vars["DOS_DISK_FREE_D"] = "1024";
  cwd = tree.dir("d/WORK");
  RunResult r = enter("c:\\KESTOR", "x");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.log.any_with("not found."));
  const ScreenDump& box = last_key_dump(r);
  EXPECT_FALSE(box.contains("Unable to get the free space for hard drive."));
  EXPECT_TRUE(box.contains("Unable to install software, not enough free disk space."));
  EXPECT_EQ(bytes_had(r), 512);
}

// An empty text and Yes: the current directory, without the checks, and
// the free space of the current drive (here D:, while C: has plenty).
TEST_F(InstallDialogDestination, EmptyTextAndYesTakesTheCurrentDirectory) {
  vars["DOS_DRIVE_D"] = tree.dir("d").string();
  vars["DOS_DISK_FREE_D"] = "1024";
  cwd = tree.dir("d/WORK");
  RunResult r = run("{Enter}{Ctrl-X}{Enter}y{Until:Press any key to exit}x");
  EXPECT_EQ(r.status, 0) << r.err;
  const ScreenDump* question = r.log.first_with("Do you want to install into your current directory? ");
  ASSERT_NE(question, nullptr);
  EXPECT_FALSE(r.log.any_with("You must enter both"));
  EXPECT_FALSE(r.log.any_with("not found."));
  EXPECT_EQ(bytes_had(r), 1024);
}

TEST_F(InstallDialogDestination, EmptyTextAndNoAsksAgain) {
  RunResult r = run("{Enter}{Ctrl-X}{Enter}n{Esc}x");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string question = "Do you want to install into your current directory? ";
  std::vector<const ScreenDump*> after = dumps_after(r, question);
  ASSERT_FALSE(after.empty());
  EXPECT_FALSE(after[0]->contains(question));
  EXPECT_EQ(field_text(*after[0]), "");
  EXPECT_TRUE(last_key_dump(r).contains("Installation aborted."));
}

// The headless drive reports whole 512-byte clusters: the figures just
// below and at or above the bytes needed.
TEST_F(InstallDialogDestination, FreeSpaceAgainstTheBytesNeeded) {
  std::filesystem::create_directory(c_drive / "KESTOR");
  vars["DOS_DISK_FREE_C"] = "0";
  long needed = bytes_needed(run("{Enter}{Enter}x"));
  ASSERT_GT(needed, 0);
  long below = (needed - 1) / 512 * 512;
  long enough = (needed + 511) / 512 * 512;

  vars["DOS_DISK_FREE_C"] = std::to_string(below);
  RunResult short_of_space = run("{Enter}{Enter}x");
  EXPECT_EQ(short_of_space.status, 0) << short_of_space.err;
  EXPECT_EQ(bytes_had(short_of_space), below);
  EXPECT_EQ(bytes_needed(short_of_space), needed);

  vars["DOS_DISK_FREE_C"] = std::to_string(enough);
  RunResult goes_on = run("{Enter}{Enter}");
  EXPECT_FALSE(goes_on.log.any_with("not enough free disk space"));
  // The dialog window has imploded: the copy comes next.
  ASSERT_FALSE(goes_on.log.dumps.empty());
  EXPECT_FALSE(goes_on.log.dumps.back().contains("Installation Infomation for SELMASK"));
}

}  // namespace
