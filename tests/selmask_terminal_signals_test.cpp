// SIGTERM and SIGHUP from outside while selmask patches in a real
// terminal (a tmux pane): the partial QBASIC.MOD goes with the program,
// QBASIC.EXE is as it was, and the terminal is back in its normal modes.
#include <signal.h>

#include <chrono>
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

TEST(SelmaskTerminalSignals, SignalDuringThePassRemovesTheWorkFile) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string big = make_qbasic(48u << 20, {100, 30u << 20});
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TmuxPane pane(80, 25);
    const fs::path drive = fs::path(pane.dir()) / "C";
    write_file(drive / "DOS/QBASIC.EXE", big);
    const fs::path mod = drive / "QBASIC.MOD";
    pane.start("DOS_DRIVE_C='" + drive.string() + "' DOS_PATH='C:\\DOS' '" + SELMASK_EXE + "'",
               drive.string());
    ASSERT_TRUE(pane.wait_for_text("This program is used to change")) << pane.file("err");
    pane.send_keys("Enter");
    ASSERT_TRUE(pane.wait_for_text("Enter New File Extension Mask Value"));
    const pid_t pid = program_pid(pane);
    ASSERT_GT(pid, 0);
    pane.send_keys("C-x DOC Enter");
    // Stopped once the work file has grown, so the signal finds the pass
    // under way.
    std::error_code ignored;
    ASSERT_TRUE(TmuxPane::wait_until([&] {
      const uintmax_t size = fs::file_size(mod, ignored);
      return size != static_cast<uintmax_t>(-1) && size >= (1u << 20);
    }));
    kill(pid, SIGSTOP);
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

}  // namespace
