// The new C:\AUTOEXEC.BAT is on the disk before it takes its name, and
// its name is on the disk after: strace shows C:\AUTOEXEC.TMP synced
// before its rename and the root of C: synced after.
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

}  // namespace
