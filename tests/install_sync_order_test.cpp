// The new C:\AUTOEXEC.BAT is on the disk before it takes its name, and
// its name is on the disk after: strace shows C:\AUTOEXEC.TMP synced
// before its rename and the root of C: synced after; a large one's writes
// are all over before its sync; and a file not surely on the disk is a
// failure.
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/sync_trace.h"

namespace {

namespace fs = std::filesystem;

const fs::path install_disk = fs::path(BUILD_DIR) / "install-disk";

// A headless installation into C:\KESTOR that updates AUTOEXEC.BAT, with
// the keys that follow the update's question (its answer, then the keys
// for the box that ends it).
std::map<std::string, std::string> update_env(const fs::path& drive_c, const std::string& after_update) {
  return {{"DOS_DRIVE_C", drive_c.string()},
          {"DOS_DRIVE_D", install_disk.string()},
          {"DOS_PATH", "C:\\DOS"},
          {"DOS_SCREEN", "headless"},
          {"DOS_KEYS", "{Enter}x{Ctrl-X}c:\\kestor{Enter}y{Until:Do you wish to update}y" + after_update}};
}

TEST(InstallSyncOrder, WorkFileSyncedBeforeItsRenameAndTheDirectoryAfter) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  test_support::ScratchDir scratch("install_sync_");
  const fs::path drive_c = scratch.dir("C");
  test_support::write_file(drive_c / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  int status = -1;
  auto calls = test_support::trace_syncs(
      {INSTALL_EXE},
      update_env(drive_c, "{Until:sucessfully}x"), install_disk, scratch / "run", &status);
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
  const std::string head = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
  std::string rest;
  for (int line = 0; rest.size() < (3u << 20); ++line)
    rest += "REM line " + std::to_string(line) + " of a long batch file\r\n";
  const std::string old = head + rest;
  test_support::write_file(drive_c / "AUTOEXEC.BAT", old);
  int status = -1;
  auto calls = test_support::trace_all_threads(
      {INSTALL_EXE},
      update_env(drive_c, "{Until:sucessfully}x"), install_disk, scratch / "run", &status);
  ASSERT_EQ(status, 0) << test_support::read_file(scratch / "run.stderr");
  ASSERT_TRUE(test_support::read_file(drive_c / "AUTOEXEC.BAT") == head + "PATH C:\\KESTOR;%PATH%\r\n" + rest);
  EXPECT_EQ(test_support::written_before_sync_and_rename(calls, (drive_c / "AUTOEXEC.TMP").string(),
                                                         (drive_c / "AUTOEXEC.BAT").string()),
            "");
}

// A file the update writes that is not surely on the disk ends it in the
// failure box of that file: the backup, whose directory entry could not
// be synced (AUTOEXEC.BAT is then as it was), or the new AUTOEXEC.BAT,
// whose close failed after it took its name (the old contents are in the
// backup).
TEST(InstallSyncOrder, FileNotSurelyOnTheDiskEndsTheUpdate) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  const std::string old = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
  const std::string updated = old + "PATH C:\\KESTOR;%PATH%\r\n";
  const struct {
    const char* name;
    const char* call;
    const char* path;  // below drive C:
    const char* box;
    const std::string& autoexec;
  } cases[] = {
      {"sync of the root after the backup's creation", "fsync", "",
       "An error occured will writing to backup file.", old},
      {"close of the new AUTOEXEC.BAT", "close", "AUTOEXEC.BAT", "An error occured will writing to 'AUTOEXEC.TMP'",
       updated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch("install_sync_");
    const fs::path drive_c = scratch.dir("C");
      test_support::write_file(drive_c / "AUTOEXEC.BAT", old);
    const fs::path log = scratch / "screen.log";
    auto env = update_env(drive_c, "{Until:Fatal Error}x");
    env.emplace("DOS_SCREEN_LOG", log.string());
    int status = test_support::run_with_failing_call({INSTALL_EXE}, env, install_disk, scratch / "run", c.call,
                                                     drive_c / c.path);
    ASSERT_EQ(status, 0);
    const std::string screen = test_support::read_file(log);
    EXPECT_NE(screen.find(c.box), std::string::npos) << "no box saying " << c.box;
    EXPECT_EQ(screen.find("sucessfully"), std::string::npos);
    EXPECT_EQ(test_support::read_file(drive_c / "AUTOEXEC.BAT"), c.autoexec);
    EXPECT_EQ(test_support::read_file(drive_c / "AUTOEXEC.001"), old);
  }
}

}  // namespace
