// Whole installer runs from an installation disk, as separate processes on
// the headless screen: the files arrive as they are on the disk, the
// manifest's size is the disk's real size (the total bar ends at 100%),
// the installed program runs, and an installation into the directory the
// installer was started from leaves the files whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"
#include "support/screen_log.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.root();
    drive_c_ = root_ / "c";
    disk_ = root_ / "disk";
    fs::create_directories(drive_c_);
    // A copy of the build's installation disk: the installer, the program
    // under its DOS name, its document.
    fs::create_directories(disk_);
    for (const char* name : {"INSTALL.EXE", "SELMASK.EXE", "SELMASK.DOC"})
      fs::copy_file(fs::path(BUILD_DIR) / "install-disk" / name, disk_ / name);
  }
  // Runs program in dir with exactly the environment given; the exit
  // status (or -1 when it was ended by a signal or had to be killed after
  // a minute).
  int run_program(const std::string& program, const std::vector<std::string>& args,
                  const fs::path& dir, const std::map<std::string, std::string>& env) const {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::ProgramRun run =
        test_support::run_program(argv, env, dir, root_ / "run", std::chrono::seconds(60));
    return run.exited && !run.timed_out ? run.status : -1;
  }

  int install(const fs::path& start_dir, const std::string& keys) {
    return run_program((disk_ / "INSTALL.EXE").string(), {}, start_dir,
                       {{"DOS_SCREEN", "headless"},
                        {"DOS_KEYS", keys},
                        {"DOS_SCREEN_LOG", (root_ / "screen.log").string()},
                        {"DOS_SCREEN_LOG_FRAMES", "1"},
                        {"DOS_DRIVE_C", drive_c_.string()},
                        {"DOS_DRIVE_D", disk_.string()},
                        {"DOS_PATH", "C:\\DOS"}});
  }
  std::string log() const { return read_file(root_ / "screen.log"); }

  // The installed SELMASK.EXE (made executable by the copy) runs headless
  // and patches an editor in C:\DOS.
  void expect_installed_program_patches() {
    fs::create_directories(drive_c_ / "DOS");
    const std::string original = std::string("MZ") + std::string(300, 'q') + "*.TXT" + std::string(40, 'q');
    write_file(drive_c_ / "DOS" / "QBASIC.EXE", original);
    EXPECT_EQ(run_program((drive_c_ / "KESTOR" / "SELMASK.EXE").string(), {}, drive_c_,
                          {{"DOS_SCREEN", "headless"},
                           {"DOS_KEYS", "x{Ctrl-X}BAS{Enter}{Until:successfully updated}x"},
                           {"DOS_DRIVE_C", drive_c_.string()},
                           {"DOS_PATH", "C:\\KESTOR;C:\\DOS"}}),
              0);
    std::string patched = original;
    patched.replace(patched.find("TXT"), 3, "BAS");
    EXPECT_EQ(read_file(drive_c_ / "DOS" / "QBASIC.EXE"), patched);
    EXPECT_EQ(read_file(drive_c_ / "DOS" / "QBASIC.BAK"), original);
  }

  test_support::ScratchDir scratch_{"install_run_"};
  fs::path root_, drive_c_, disk_;
};

using test_support::last_dump_with;

TEST_F(InstallerRun, FromTheDiskIntoANewDirectoryWithThePathAdded) {
  write_file(drive_c_ / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  EXPECT_EQ(install(disk_,
                    "{Enter}{Enter}{Enter}{Until:create it}y"
                    "{Until:AUTOEXEC.BAT' file?}y{Until:sucessfully updated}x"),
            0);
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"})
    EXPECT_TRUE(read_file(drive_c_ / "KESTOR" / name) == read_file(disk_ / name)) << name;
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n");
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.001"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");

  // The manifest's size is what the disk holds: the total bar is full.
  EXPECT_TRUE(test_support::total_bar_is_full(log()));

  expect_installed_program_patches();
}

// Caps Lock is on while the installer runs, so C:\KESTOR typed with Shift
// arrives as c:\kestor. That drive letter is drive C for the free-space
// query and the copy; the text stays as typed in the messages and in the
// new PATH line.
TEST_F(InstallerRun, LowerCaseDriveLetterInstalls) {
  write_file(drive_c_ / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  EXPECT_EQ(install(disk_,
                    "{Enter}{Enter}{Ctrl-X}C:\\KESTOR{Enter}{Until:create it}y"
                    "{Until:AUTOEXEC.BAT' file?}y{Until:sucessfully updated}x"),
            0);
  EXPECT_FALSE(last_dump_with(log(), "Error: directory 'c:\\kestor' not found.").empty());
  EXPECT_TRUE(last_dump_with(log(), "Unable to get the free space").empty());
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"})
    EXPECT_TRUE(read_file(drive_c_ / "KESTOR" / name) == read_file(disk_ / name)) << name;
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH c:\\kestor;%PATH%\r\n");
}

// A work file left behind by an update that was stopped is never taken for
// the user's AUTOEXEC.BAT: without one, the installer makes the one-line
// file, says it created it, and keeps no backup.
TEST_F(InstallerRun, StalePartialWorkFileWithoutAutoexecGivesTheOneLineFile) {
  write_file(drive_c_ / "AUTOEXEC.TMP", "@ECHO OFF\r\nPROMPT $P$G\r\nSET BLASTER=A220 I5 D1\r\nLH C:\\MO");
  EXPECT_EQ(install(disk_, "{Enter}{Enter}{Enter}{Until:create it}y"
                           "{Until:AUTOEXEC.BAT' file?}y{Until:sucessfully created}x"),
            0);
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), "PATH C:\\KESTOR\r\n");
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.001"));
  EXPECT_TRUE(last_dump_with(log(), "sucessfully updated").empty());
}

// From the floppy in A: (the disk folder), which is also the drive the
// installer was started from: the floppy is chosen, the disk prompt comes
// once, and the installed program works.
TEST_F(InstallerRun, FromTheFloppyInDriveA) {
  EXPECT_EQ(run_program((disk_ / "INSTALL.EXE").string(), {}, disk_,
                        {{"DOS_SCREEN", "headless"},
                         {"DOS_KEYS", "{Enter}{Enter}{Until:create it}y{Until:Insert installation disk in drive A}x"
                                      "{Until:AUTOEXEC.BAT' file?}n{Until:Press any key to exit}x"},
                         {"DOS_SCREEN_LOG", (root_ / "screen.log").string()},
                         {"DOS_DRIVE_A", disk_.string()},
                         {"DOS_DRIVE_C", drive_c_.string()},
                         {"DOS_PATH", "C:\\DOS"}}),
            0);
  EXPECT_FALSE(last_dump_with(log(), "  floppy              ").empty());
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"})
    EXPECT_TRUE(read_file(drive_c_ / "KESTOR" / name) == read_file(disk_ / name)) << name;
  expect_installed_program_patches();
}

// Started in C:\KESTOR, which is also the destination: each file is its
// own source and stays whole.
TEST_F(InstallerRun, IntoTheDirectoryItWasStartedFrom) {
  fs::path kestor = drive_c_ / "KESTOR";
  fs::create_directories(kestor);
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"}) fs::copy_file(disk_ / name, kestor / name);
  EXPECT_EQ(install(kestor, "{Enter}{Enter}{Enter}{Until:AUTOEXEC.BAT' file?}n"
                            "{Until:Press any key to exit}x"),
            0);
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"})
    EXPECT_TRUE(read_file(kestor / name) == read_file(disk_ / name)) << name;
  EXPECT_FALSE(last_dump_with(log(), "To execute, 'CD' to the 'C:\\KESTOR' directory.").empty());
  EXPECT_TRUE(test_support::total_bar_is_full(log()));
}

// Started from a host folder whose name is not ASCII (on Z:, no drive of
// its own): the current directory is the source, as from any other.
TEST_F(InstallerRun, FromAFolderWhoseNameIsNotAscii) {
  const fs::path start = root_ / test_support::utf8_path("T\xC3\xA9l\xC3\xA9" "chargements") / "install-disk";
  fs::create_directories(start);
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"}) fs::copy_file(disk_ / name, start / name);
  EXPECT_EQ(install(start, "{Enter}{Enter}{Enter}{Until:create it}y"
                           "{Until:AUTOEXEC.BAT' file?}n{Until:Press any key to exit}x"),
            0);
  EXPECT_TRUE(last_dump_with(log(), "required programs was not found").empty());
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"})
    EXPECT_TRUE(read_file(drive_c_ / "KESTOR" / name) == read_file(disk_ / name)) << name;
}

// The build lays out its own installation disk the same way, with nothing
// else on it.
TEST(InstallationDisk, HoldsTheFourFiles) {
  fs::path disk = fs::path(BUILD_DIR) / "install-disk";
  if (!fs::exists(disk)) GTEST_SKIP() << "the install_disk target has not been built";
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(disk)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"INSTALL.EXE", "SELMASK.EXE", "SELMASK.DOC", "INSTALL.NFO"}));
#ifndef _WIN32
  // Windows runs a program by its extension; POSIX needs the mark.
  for (const char* name : {"INSTALL.EXE", "SELMASK.EXE"})
    EXPECT_EQ(access((disk / name).c_str(), X_OK), 0) << name << " is not executable";
#endif
}

}  // namespace
