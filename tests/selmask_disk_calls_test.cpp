// The patch pass reads the source in whole pieces of 256 KiB and writes
// the work file in whole 64 KiB units, about one write per piece, also
// when look-aheads at block ends have moved the blocks off the pieces:
// strace shows the calls on both files, those of the thread that writes
// the large file behind the pass included. That thread is started only
// where it pays, and asked for once.
#ifdef __linux__
#include <sched.h>
#endif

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
      patch_env(scratch / "C", true), scratch / "C", scratch / "run", std::chrono::seconds(60));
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

#ifdef __linux__
// Who writes a large work file: a helper thread where the process may run
// on two processors or more; the program's own thread where it may run on
// one only (the two would take turns) or where no thread is to be had,
// which is then asked for once only. strace -ff keeps one log per thread
// and shows the thread calls, failed or not.
TEST(SelmaskDiskCalls, HelperThreadOnlyWhereItPays) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  if (std::system("taskset -c 0 true >/dev/null 2>&1") != 0) GTEST_SKIP() << "taskset is not installed";
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2)
    GTEST_SKIP() << "this process may run on one processor only";
  const struct {
    const char* name;
    std::vector<std::string> before;  // ahead of strace
    std::vector<std::string> inject;  // strace's options
    int threads;                      // logs, one per thread
    int thread_calls;                 // clone and clone3 calls made
  } cases[] = {
      {"all processors", {}, {}, 2, 1},
      {"one processor", {"/usr/bin/taskset", "-c", "0"}, {}, 1, 0},
      {"no thread to be had", {}, {"-e", "inject=clone,clone3:error=EAGAIN"}, 1, 1},
  };
  const std::string original = make_qbasic((6u << 20) + 999, {100, 5u << 20});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const fs::path exe = scratch / "C/DOS/QBASIC.EXE";
    write_file(exe, original);
    const fs::path logs = scratch / "logs";
    fs::create_directories(logs);
    std::vector<std::string> argv = c.before;
    for (const char* arg : {"/usr/bin/strace", "-qq", "-ff", "-y", "-s", "0", "-e", "trace=write,clone,clone3"})
      argv.push_back(arg);
    argv.insert(argv.end(), c.inject.begin(), c.inject.end());
    argv.insert(argv.end(), {"-o", (logs / "t").string(), SELMASK_EXE});
    test_support::ProgramRun run = test_support::run_program(
        argv, patch_env(scratch / "C", true), scratch / "C", scratch / "run", std::chrono::seconds(60));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(read_file(exe) == patched(original, {100, 5u << 20}, "DOC"));
    int threads = 0, thread_calls = 0;
    long long written = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
      ++threads;
      std::istringstream lines(read_file(entry.path()));
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("clone")) ++thread_calls;
      written += test_support::file_calls(read_file(entry.path()), "", (scratch / "C/QBASIC.MOD").string())
                     .bytes_written();
    }
    EXPECT_EQ(threads, c.threads);
    EXPECT_EQ(thread_calls, c.thread_calls);
    EXPECT_EQ(written, static_cast<long long>(original.size()));
  }
}
#endif

}  // namespace
