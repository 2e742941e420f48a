// The installer copies in 512-byte blocks, but the disk sees a few large
// reads and writes: strace counts the system calls on the copied file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/files.h"
#include "support/run_program.h"
#include "support/sync_trace.h"

namespace {

namespace fs = std::filesystem;

struct FileCalls {
  int reads = 0;   // successful reads of the source that delivered bytes
  int writes = 0;  // successful writes to the destination
  long long bytes_read = 0, bytes_written = 0;
};

// Counts the reads of source and the writes to destination in a log of
// strace -y (each descriptor shown with its path).
FileCalls count_calls(const std::string& log, const std::string& source, const std::string& destination) {
  FileCalls calls;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.rfind(" = ");
    if (equals == std::string::npos) continue;
    long long result = std::atoll(line.c_str() + equals + 3);
    if (result <= 0) continue;
    if (line.starts_with("read(") && line.find("<" + source + ">") != std::string::npos) {
      ++calls.reads;
      calls.bytes_read += result;
    }
    if (line.starts_with("write(") && line.find("<" + destination + ">") != std::string::npos) {
      ++calls.writes;
      calls.bytes_written += result;
    }
  }
  return calls;
}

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
      {"/usr/bin/strace", "-qq", "-y", "-o", log, "-e", "trace=read,write", INSTALL_EXE},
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

  FileCalls calls = count_calls(test_support::read_file(log), (disk / "SELMASK.EXE").string(),
                                installed.string());
  EXPECT_EQ(calls.bytes_read, static_cast<long long>(program.size()));
  EXPECT_EQ(calls.bytes_written, static_cast<long long>(program.size()));
  // 8192 blocks of 512 bytes each way; the disk sees pieces of 64 KiB.
  EXPECT_LE(calls.reads, 64) << "reads of the source";
  EXPECT_LE(calls.writes, 64) << "writes of the installed file";
}

}  // namespace
