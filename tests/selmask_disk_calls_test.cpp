// The patch pass reads the source in whole pieces of 256 KiB and writes
// the work file in whole 64 KiB units, about one write per piece, also
// when look-aheads at block ends have moved the blocks off the pieces:
// strace shows the calls on both files, those of the thread that writes
// the large file behind the pass included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "selmask_harness.h"
#include "support/file_calls.h"
#include "support/run_program.h"
#include "support/sync_trace.h"

namespace {

using namespace selmask_test;

TEST(SelmaskDiskCalls, WholePiecesInAndWholeUnitsOut) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  ScratchDir scratch;
  // Runs whose 'T' is a block's last byte, so look-aheads move every later
  // block two bytes on, in each piece; the file ends in a part of a piece.
  const size_t size = (3u << 20) + 1000;
  std::vector<size_t> offsets;
  for (size_t block_end = 2048; block_end < size - 8; block_end += 2048 * 97)
    offsets.push_back(block_end - 3);
  const std::string original = make_qbasic(size, offsets);
  const fs::path exe = scratch / "C/DOS/QBASIC.EXE";
  write_file(exe, original);

  const std::string log = (scratch / "run.strace").string();
  test_support::ProgramRun run = test_support::run_program(
      {"/usr/bin/strace", "-qq", "-ff", "-y", "-o", log, "-e", "trace=read,write", SELMASK_EXE},
      {{"DOS_DRIVE_C", (scratch / "C").string()},
       {"DOS_PATH", "C:\\DOS"},
       {"DOS_SCREEN", "headless"},
       {"DOS_KEYS", "{Enter}{Ctrl-X}DOC{Enter}{Until:Press any key}x"},
       {"ASAN_OPTIONS", "detect_leaks=0"}},
      scratch / "C", scratch / "run", std::chrono::seconds(60));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(read_file(exe) == patched(original, offsets, "DOC"));

  test_support::FileCalls calls =
      test_support::file_calls(test_support::per_thread_logs(log), (scratch / "C/DOS/QBASIC.EXE").string(),
                               (scratch / "C/QBASIC.MOD").string());
  const long long piece = 256 << 10, unit = 64 << 10;
  ASSERT_EQ(calls.reads.size(), size / piece + 1);
  for (size_t k = 0; k + 1 < calls.reads.size(); ++k) EXPECT_EQ(calls.reads[k], piece) << "read " << k;
  // Each thread's log holds its own writes: all are of whole units but the
  // one that ends the file.
  EXPECT_LE(calls.writes.size(), calls.reads.size() + 1);
  long long written = 0;
  int not_whole_units = 0;
  for (long long count : calls.writes) {
    if (count % unit != 0) ++not_whole_units;
    written += count;
  }
  EXPECT_LE(not_whole_units, 1);
  EXPECT_EQ(written, static_cast<long long>(size));
}

}  // namespace
