// The installer copies in 512-byte blocks, but the disk sees a few large
// reads and writes: strace counts the system calls on the copied file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/files.h"
#include "support/file_calls.h"
#include "support/run_program.h"
#include "support/sync_trace.h"

namespace {

namespace fs = std::filesystem;

TEST(InstallCopyDiskCalls, SmallBlocksReachTheDiskAsLargeReadsAndWrites) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  test_support::ScratchDir scratch("install_disk_calls_");
  const fs::path drive_c = scratch.dir("C");
  const fs::path disk = scratch.dir("DISK");
  fs::copy_file(INSTALL_EXE, disk / "INSTALL.EXE");
  fs::copy_file(fs::path(TEST_SOURCE_DIR) / ".." / "selmask" / "SELMASK.DOC", disk / "SELMASK.DOC");
  // A program of 4 MiB, larger than the one the installer was built with.
  std::string program(4 << 20, '\0');
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 131 + i / 4096);
  test_support::write_file(disk / "SELMASK.EXE", program);
  test_support::write_file(drive_c / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");

  const std::string log = (scratch / "run.strace").string();
  test_support::ProgramRun run = test_support::run_program(
      {"/usr/bin/strace", "-qq", "-ff", "-y", "-o", log, "-e", "trace=read,write", INSTALL_EXE},
      {{"DOS_DRIVE_C", drive_c.string()},
       {"DOS_DRIVE_D", disk.string()},
       {"DOS_PATH", "C:\\DOS"},
       {"DOS_SCREEN", "headless"},
       {"DOS_KEYS", "{Enter}x{Ctrl-X}c:\\kestor{Enter}y{Until:Do you wish to update}y{Until:sucessfully}x"},
       {"ASAN_OPTIONS", "detect_leaks=0"}},
      disk, scratch / "run", std::chrono::seconds(60));
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path installed = drive_c / "KESTOR" / "SELMASK.EXE";
  ASSERT_TRUE(test_support::read_file(installed) == program);

  test_support::FileCalls calls = test_support::file_calls(
      test_support::per_thread_logs(log), (disk / "SELMASK.EXE").string(), installed.string());
  EXPECT_EQ(calls.bytes_read(), static_cast<long long>(program.size()));
  EXPECT_EQ(calls.bytes_written(), static_cast<long long>(program.size()));
  // 8192 blocks of 512 bytes each way; the disk sees pieces of 64 KiB or
  // more.
  EXPECT_LE(calls.reads.size(), 64u) << "reads of the source";
  EXPECT_LE(calls.writes.size(), 64u) << "writes of the installed file";
}

}  // namespace
