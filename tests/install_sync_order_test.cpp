// The new C:\AUTOEXEC.BAT is on the disk before it takes its name, and
// its name is on the disk after: strace shows C:\AUTOEXEC.TMP synced
// before its rename and the root of C: synced after; a large one's writes
// are all over before its sync.
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/sync_trace.h"

namespace {

namespace fs = std::filesystem;

TEST(InstallSyncOrder, WorkFileSyncedBeforeItsRenameAndTheDirectoryAfter) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  test_support::ScratchDir scratch("install_sync_");
  const fs::path drive_c = scratch.dir("C");
  const fs::path install_disk = fs::path(BUILD_DIR) / "install-disk";
  test_support::write_file(drive_c / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  int status = -1;
  auto calls = test_support::trace_syncs(
      {INSTALL_EXE},
      {{"DOS_DRIVE_C", drive_c.string()},
       {"DOS_DRIVE_D", install_disk.string()},
       {"DOS_PATH", "C:\\DOS"},
       {"DOS_SCREEN", "headless"},
       {"DOS_KEYS", "{Enter}x{Ctrl-X}c:\\kestor{Enter}y{Until:Do you wish to update}y"
                    "{Until:sucessfully}x"}},
      install_disk, scratch / "run", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(test_support::read_file(drive_c / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n");
  EXPECT_EQ(test_support::synced_around_rename(calls, (drive_c / "AUTOEXEC.BAT").string()), "")
      << test_support::read_file(scratch / "run.strace");
}

// An AUTOEXEC.BAT of over a MiB makes a work file that is written behind
// the installer by a second thread: all of its writes are over before its
// sync, and the sync comes before its rename.
TEST(InstallSyncOrder, LargeWorkFileWrittenWholeBeforeItsSync) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  test_support::ScratchDir scratch("install_sync_");
  const fs::path drive_c = scratch.dir("C");
  const fs::path install_disk = fs::path(BUILD_DIR) / "install-disk";
  const std::string head = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
  std::string rest;
  for (int line = 0; rest.size() < (3u << 20); ++line)
    rest += "REM line " + std::to_string(line) + " of a long batch file\r\n";
  const std::string old = head + rest;
  test_support::write_file(drive_c / "AUTOEXEC.BAT", old);
  int status = -1;
  auto calls = test_support::trace_all_threads(
      {INSTALL_EXE},
      {{"DOS_DRIVE_C", drive_c.string()},
       {"DOS_DRIVE_D", install_disk.string()},
       {"DOS_PATH", "C:\\DOS"},
       {"DOS_SCREEN", "headless"},
       {"DOS_KEYS", "{Enter}x{Ctrl-X}c:\\kestor{Enter}y{Until:Do you wish to update}y"
                    "{Until:sucessfully}x"}},
      install_disk, scratch / "run", &status);
  ASSERT_EQ(status, 0) << test_support::read_file(scratch / "run.stderr");
  ASSERT_TRUE(test_support::read_file(drive_c / "AUTOEXEC.BAT") == head + "PATH C:\\KESTOR;%PATH%\r\n" + rest);
  EXPECT_EQ(test_support::written_before_sync_and_rename(calls, (drive_c / "AUTOEXEC.TMP").string(),
                                                         (drive_c / "AUTOEXEC.BAT").string()),
            "");
}

}  // namespace
