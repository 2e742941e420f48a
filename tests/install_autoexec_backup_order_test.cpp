// The order of the installer's system calls on C:\AUTOEXEC.BAT, its
// backup and the work file, seen with strace in a whole headless run: the
// backup is written and synced to the disk before the first byte goes to
// C:\AUTOEXEC.TMP, so the old bytes are safe on the disk before anything
// that will replace them is written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

const char* const strace = "/usr/bin/strace";

// The index of the first line of the trace that calls call on a file
// descriptor whose path ends with name (strace -y shows "fd</path>"), or
// -1 when there is none.
long first_call(const std::vector<std::string>& trace, const std::string& call,
                const std::string& name) {
  for (size_t i = 0; i < trace.size(); ++i) {
    const std::string& line = trace[i];
    size_t at = line.find(call + "(");
    if (at == std::string::npos || (at > 0 && line[at - 1] != ' ')) continue;
    if (line.find(name + ">", at) != std::string::npos) return static_cast<long>(i);
  }
  return -1;
}

TEST(AutoexecBackupOrder, BackupIsSyncedBeforeTheWorkFileIsWritten) {
  if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
  test_support::ScratchDir scratch("install_order_");
  const fs::path drive_c = scratch.dir("c");
  const fs::path disk = scratch.dir("disk");
  fs::copy_file(INSTALL_EXE, disk / "INSTALL.EXE");
  fs::copy_file(SELMASK_EXE, disk / "SELMASK.EXE");
  fs::copy_file(fs::path(TEST_SOURCE_DIR) / ".." / "selmask" / "SELMASK.DOC", disk / "SELMASK.DOC");
  std::string old_file;
  for (int i = 0; i < 400; ++i) old_file += "SET VAR" + std::to_string(i) + "=VALUE\r\n";
  old_file += "PATH C:\\DOS\r\n";
  write_file(drive_c / "AUTOEXEC.BAT", old_file);

  const fs::path trace_path = scratch.root() / "trace";
  test_support::ProgramRun run = test_support::run_program(
      {strace, "-f", "-y", "-o", trace_path.string(), "-e", "trace=write,pwrite64,writev,fsync,fdatasync",
       (disk / "INSTALL.EXE").string()},
      {{"DOS_SCREEN", "headless"},
       {"DOS_KEYS", "{Enter}{Enter}{Enter}{Until:create it}y"
                    "{Until:AUTOEXEC.BAT' file?}y{Until:sucessfully updated}x"},
       {"DOS_DRIVE_C", drive_c.string()},
       {"DOS_DRIVE_D", disk.string()},
       {"DOS_PATH", "C:\\DOS"},
       // A sanitizer build's leak check refuses to run under ptrace.
       {"ASAN_OPTIONS", "detect_leaks=0"}},
      disk, scratch.root() / "run", std::chrono::seconds(60));
  if (run.status != 0 && run.err.find("Operation not permitted") != std::string::npos)
    GTEST_SKIP() << "ptrace is not permitted here: " << run.err;
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(read_file(drive_c / "AUTOEXEC.001"), old_file);

  std::vector<std::string> trace;
  std::stringstream lines(read_file(trace_path));
  for (std::string line; std::getline(lines, line);) trace.push_back(line);

  const long backup_written = first_call(trace, "write", "/AUTOEXEC.001");
  const long backup_synced = first_call(trace, "fsync", "/AUTOEXEC.001");
  const long work_written = first_call(trace, "write", "/AUTOEXEC.TMP");
  ASSERT_GE(backup_written, 0) << "no write to the backup in the trace";
  ASSERT_GE(backup_synced, 0) << "the backup was never synced";
  ASSERT_GE(work_written, 0) << "no write to the work file in the trace";
  EXPECT_LT(backup_written, backup_synced);
  EXPECT_LT(backup_synced, work_written) << "the work file was written before the backup was synced";
}

}  // namespace
