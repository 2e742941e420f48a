// Start-up windows that cannot be opened: the desktop, the status line or
// the introductory window end the run through the fatal exit, status 1,
// with the kit's message on standard output. Each run is a forked copy of
// this process with the kit told to fail one allocation.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "dialogs.h"
#include "keyboard.h"
#include "kit.h"
#include "machine.h"
#include "selmask.h"
#include "selmask_harness.h"
#include "test_hooks.h"
#include "testing.h"

namespace {

using namespace selmask_test;

// In a forked child: a headless selmask on drive C: with the key script.
void start_headless(const ScratchDir& scratch, const char* keys) {
  setenv("DOS_SCREEN", "headless", 1);
  setenv("DOS_KEYS", keys, 1);
  setenv("DOS_DRIVE_C", scratch.root().c_str(), 1);
  machine::reset();
  dialogs_reset();
  use_selmask_dialogs();
}

// Runs selmask_main in a child whose nth kit allocation fails; its exit
// status and standard output.
std::pair<int, std::string> start_with_failing_allocation(int nth, const ScratchDir& scratch) {
  test_support::ProgramRun run = test_support::run_forked(
      [&scratch, nth]() -> int {
        start_headless(scratch, "{Esc}");
        kit_test_fail_allocation(nth);
        char name[] = "selmask";
        char* argv[] = {name, nullptr};
        selmask_main(1, argv);
      },
      scratch.root(), scratch / "run");
  return {run.exited ? run.status : 128, run.out};
}

TEST(Startup, WindowThatCannotBeOpenedEndsThroughTheFatalExit) {
  ScratchDir scratch;
  // The desktop, the status line, then the frames of the introduction.
  for (int nth : {1, 2, 3, 10}) {
    SCOPED_TRACE(nth);
    auto [status, out] = start_with_failing_allocation(nth, scratch);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "\nMemory allocation error\n");
  }
  // Without a failure the same start reaches the introduction, and Esc
  // ends it with status 0.
  auto [status, out] = start_with_failing_allocation(-1, scratch);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "");
}

// The introduction's key, as the BIOS code put in the keyboard buffer:
// whether it ends the program (status 0 from exit_program) or lets the
// run go on. An extended key is judged by its second code, so Alt-]
// (1B00h) and Ctrl-2 (0300h) end it as Esc and Ctrl-C do.
TEST(Startup, IntroductionEndsOnEscOrCtrlCExtendedOrNot) {
  const struct {
    uint16_t code;
    bool ends;
  } cases[] = {
      {0x011B, true},  {0x2E03, true},  {0x1B00, true},  {0x0300, true},  {0x2D00, true},
      {0x1C0D, false}, {0x3B00, false}, {0x1E61, false}, {0x2D78, false}, {0x1E00, false},
  };
  constexpr int went_on = 7;
  ScratchDir scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    test_support::ProgramRun run = test_support::run_forked(
        [&scratch, &c]() -> int {
          start_headless(scratch, "");
          kit_video_init();
          machine::keyboard().push(c.code);
          show_intro("SELMASK", "Title");
          return went_on;
        },
        scratch.root(), scratch / "run");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, c.ends ? 0 : went_on);
  }
}

}  // namespace
