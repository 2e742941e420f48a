// Two selmask runs started together in one folder, each with its own mask:
// whatever order their steps fall in, QBASIC.EXE ends as one whole patch
// (of a run that said it succeeded) or as it was, never a mix of both, and
// QBASIC.BAK stays the original.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selmask_harness.h"
#include "support/run_together.h"

namespace {

using namespace selmask_test;

const std::vector<size_t> mask_offsets = {100, 2045, 1u << 20, 3u << 20};

TEST(SelmaskTwoRuns, QbasicExeIsAlwaysOneWholePatchOrTheOriginal) {
  ScratchDir scratch;
  const fs::path exe = scratch / "C/DOS/QBASIC.EXE";
  const fs::path bak = scratch / "C/DOS/QBASIC.BAK";
  const std::string original = make_qbasic(4u << 20, mask_offsets);
  const std::string masks[2] = {"AAA", "BBB"};
  const std::string patches[2] = {patched(original, mask_offsets, masks[0]),
                                  patched(original, mask_offsets, masks[1])};
  const std::string earlier = patched(original, mask_offsets, "OLD");
  int successes = 0, refusals = 0;
  const int pairs = 24;
  for (int pair = 0; pair < pairs; ++pair) {
    const bool later_run = pair % 2 == 1;
    SCOPED_TRACE("pair " + std::to_string(pair) + (later_run ? ", later runs" : ", first runs"));
    for (const char* name : {"C/DOS/QBASIC.BAK", "C/QBASIC.MOD", "log0", "log1"}) fs::remove(scratch / name);
    write_file(exe, later_run ? earlier : original);
    if (later_run) write_file(bak, original);

    std::vector<std::vector<std::string>> envs;
    for (int run = 0; run < 2; ++run)
      envs.push_back({"DOS_DRIVE_C=" + (scratch / "C").string(), "DOS_PATH=C:\\DOS", "DOS_SCREEN=headless",
                      "DOS_SCREEN_LOG=" + (scratch / ("log" + std::to_string(run))).string(),
                      "DOS_KEYS={Enter}{Ctrl-X}" + masks[run] + "{Enter}{Until:Press any key}x"});
    std::vector<int> statuses = test_support::run_together(SELMASK_EXE, envs, scratch / "C");
    ASSERT_EQ(statuses, (std::vector<int>{0, 0}));

    bool succeeded[2];
    for (int run = 0; run < 2; ++run) {
      const Screen box = last_key_wait(read_file(scratch / ("log" + std::to_string(run))));
      succeeded[run] = box.contains("'QBASIC.EXE' successfully updated.");
      if (!succeeded[run]) {
        ++refusals;
        // Refused the work file, or (a first run) its QBASIC.EXE already
        // made QBASIC.BAK by the other run.
        EXPECT_TRUE(box.contains("An error occured while outputing updated 'QBASIC.EXE'") ||
                    box.contains("Unable to rename the updated file.") ||
                    box.contains("Not origional version"))
            << box.row_text(11);
      }
      successes += succeeded[run];
    }
    const std::string now = read_file(exe);
    const bool is_patch[2] = {now == patches[0], now == patches[1]};
    EXPECT_TRUE((is_patch[0] && succeeded[0]) || (is_patch[1] && succeeded[1]) ||
                (!succeeded[0] && !succeeded[1] && now == (later_run ? earlier : original)))
        << "QBASIC.EXE is no whole patch of a run that succeeded (" << now.size() << " bytes; runs "
        << (succeeded[0] ? "succeeded" : "failed") << ", " << (succeeded[1] ? "succeeded" : "failed") << ")";
    // Only one run that succeeded can be the one whose patch is not there.
    if (succeeded[0] != succeeded[1]) {
      EXPECT_TRUE(is_patch[succeeded[0] ? 0 : 1]) << "the run that succeeded has not its patch in place";
    }
    EXPECT_TRUE(read_file(bak) == original) << "QBASIC.BAK is not the original";
  }
  std::printf("selmask: %d pairs, %d runs succeeded, %d refused\n", pairs, successes, refusals);
}

}  // namespace
