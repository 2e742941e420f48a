// SIGTERM and SIGHUP from outside while selmask patches in a real
// terminal (a tmux pane): the partial QBASIC.MOD goes with the program,
// QBASIC.EXE is as it was, and the terminal is back in its normal modes;
// so it is too after a fault in the thread that writes QBASIC.MOD.
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "selmask_harness.h"
#include "tmux_pane.h"

namespace {

using namespace selmask_test;

// The pid of the program the pane's shell runs: the shell's only child.
pid_t program_pid(const TmuxPane& pane) {
  const std::string shell = pane.pane_format("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

// Whether a tracer is attached to every thread of pid.
bool traced(pid_t pid) {
  std::error_code ignored;
  int threads = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("TracerPid:", 0) == 0 && std::atoi(line.c_str() + 10) == 0) return false;
    ++threads;
  }
  return threads > 0;
}

// Starts selmask in the pane on a drive C: holding big as QBASIC.EXE and
// types the mask; the program's pid once its work file has grown to
// at_least, stopped (SIGSTOP) so that a signal finds the pass under way;
// 0 when it never got there. A pass is far quicker than a look at the
// file's size, so strace, attached before the mask is typed, holds up
// every write (its threads' too) by 20 ms: a slow disk and terminal. It
// also holds up every tgkill, the raise that ends the program after its
// handler, by half a second: what the program's other thread does to the
// terminal in between is seen in its modes at the end.
pid_t stopped_in_the_pass(TmuxPane& pane, const fs::path& drive, const std::string& big, uintmax_t at_least) {
  write_file(drive / "DOS/QBASIC.EXE", big);
  pane.start("DOS_DRIVE_C='" + drive.string() + "' DOS_PATH='C:\\DOS' '" + SELMASK_EXE + "'", drive.string());
  if (!pane.wait_for_text("This program is used to change")) return 0;
  pane.send_keys("Enter");
  if (!pane.wait_for_text("Enter New File Extension Mask Value")) return 0;
  const pid_t pid = program_pid(pane);
  if (pid <= 0) return 0;
  const std::string slow_disk = "strace -f -qq -o /dev/null -e trace=write,tgkill -e inject=write:delay_enter=20000"
                                " -e inject=tgkill:delay_enter=500000 -p " + std::to_string(pid) + " >/dev/null 2>&1 &";
  if (std::system(slow_disk.c_str()) != 0 || !TmuxPane::wait_until([&] { return traced(pid); })) return 0;
  pane.send_keys("C-x DOC Enter");
  std::error_code ignored;
  bool grown = TmuxPane::wait_until([&] {
    const uintmax_t size = fs::file_size(drive / "QBASIC.MOD", ignored);
    return size != static_cast<uintmax_t>(-1) && size >= at_least;
  });
  if (!grown) return 0;
  kill(pid, SIGSTOP);
  return pid;
}

TEST(SelmaskTerminalSignals, SignalDuringThePassRemovesTheWorkFile) {
  if (!TmuxPane::tmux_installed() || std::system("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux or strace is not installed";
  const std::string big = make_qbasic(48u << 20, {100, 30u << 20});
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TmuxPane pane(80, 25);
    const fs::path drive = fs::path(pane.dir()) / "C";
    const fs::path mod = drive / "QBASIC.MOD";
    const pid_t pid = stopped_in_the_pass(pane, drive, big, 1u << 20);
    ASSERT_GT(pid, 0) << pane.file("err");
    std::error_code ignored;
    const uintmax_t size = fs::file_size(mod, ignored);
    kill(pid, sig);
    kill(pid, SIGCONT);
    ASSERT_TRUE(pane.wait_for_exit());
    ASSERT_LT(size, big.size()) << "the pass was over before the signal";
    EXPECT_EQ(pane.status(), 128 + sig);
    EXPECT_FALSE(fs::exists(mod));
    EXPECT_TRUE(read_file(drive / "DOS/QBASIC.EXE") == big);
    EXPECT_FALSE(fs::exists(drive / "DOS/QBASIC.BAK"));
    EXPECT_TRUE(pane.terminal_modes_normal()) << pane.file("stty");
  }
}

// A fault in the thread that writes the work file behind the pass (sent
// to that thread alone, as its own bad access would be) ends the program
// as a fault in its own thread does: the terminal put back first.
TEST(SelmaskTerminalSignals, FaultInTheWritingThreadPutsTheTerminalBack) {
  if (!TmuxPane::tmux_installed() || std::system("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux or strace is not installed";
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2)
    GTEST_SKIP() << "on one processor the work file is written by the program's own thread";
  const std::string big = make_qbasic(48u << 20, {100, 30u << 20});
  for (int sig : {SIGSEGV, SIGBUS}) {
    SCOPED_TRACE(strsignal(sig));
    TmuxPane pane(80, 25);
    const fs::path drive = fs::path(pane.dir()) / "C";
    const pid_t pid = stopped_in_the_pass(pane, drive, big, 3u << 20);
    ASSERT_GT(pid, 0) << pane.file("err");
    pid_t helper = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
      if (task.path().filename() != std::to_string(pid)) helper = std::stoi(task.path().filename());
    ASSERT_GT(helper, 0) << "no thread writes the work file";
    syscall(SYS_tgkill, pid, helper, sig);
    kill(pid, SIGCONT);
    ASSERT_TRUE(pane.wait_for_exit()) << "the fault was never taken";
    EXPECT_EQ(pane.status(), 128 + sig);
    EXPECT_TRUE(pane.terminal_modes_normal()) << pane.file("stty");
  }
}

}  // namespace
