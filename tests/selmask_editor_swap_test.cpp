// Another program puts another file under the editor's name while the
// pass runs (as "mv other QBASIC.EXE" does): the run is held by ptrace
// at the work file's commit, the other file is moved in, and the run goes
// on. Nothing may be renamed then: the other file stays as it is, neither
// kept as QBASIC.BAK nor replaced, and the run ends with the rename
// failure that names the file it would have renamed.
#include <gtest/gtest.h>

#include <string>

#include "selmask_harness.h"
#include "selmask_kill_run.h"

namespace {

using namespace selmask_test;

class EditorSwap : public ::testing::Test {
 protected:
  fs::path dos(const char* name) const { return scratch_ / "C" / "DOS" / name; }

  kill_run::Program program() const {
    return kill_run::Program{{SELMASK_EXE},
                             {"DOS_DRIVE_C=" + (scratch_ / "C").string(), "DOS_PATH=C:\\DOS",
                              "DOS_SCREEN=headless", "DOS_SCREEN_LOG=" + (scratch_ / "log").string(),
                              "DOS_KEYS=x{Ctrl-X}DOC{Enter}{Until:Press any key}x"},
                             scratch_ / "C"};
  }

  // The index of the run's last commit before its first rename or
  // removal: the work file's, after the pass.
  static long commit_before_renames(const std::vector<uint64_t>& calls) {
    long commit = -1;
    for (size_t i = 0; i < calls.size() && !kill_run::removes_or_renames(calls[i]); ++i)
      if (calls[i] == SYS_fsync || calls[i] == SYS_fdatasync) commit = static_cast<long>(i);
    return commit;
  }

  ScratchDir scratch_;
  const std::string original_ = make_qbasic(64 * 1024, {100, 40000});
  const std::string other_ = "another program's file";
};

TEST_F(EditorSwap, AnotherFileUnderTheSourcesNameStopsTheRunWithNothingRenamed) {
  const struct {
    const char* name;
    bool later_run;        // the source is QBASIC.BAK
    const char* swapped;   // the name the other file is moved to
    const char* message;   // the path in the rename failure
  } cases[] = {
      {"first run: QBASIC.EXE replaced", false, "QBASIC.EXE", "C:\\DOS\\QBASIC.EXE"},
      {"later run: QBASIC.BAK replaced", true, "QBASIC.BAK", "C:\\DOS\\QBASIC.EXE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lay_out = [&] {
      fs::remove_all(scratch_ / "C");
      write_file(dos("QBASIC.EXE"), c.later_run ? patched(original_, {100, 40000}, "OLD") : original_);
      if (c.later_run) write_file(dos("QBASIC.BAK"), original_);
      write_file(scratch_ / "C" / "OTHER.EXE", other_);
    };
    lay_out();
    kill_run::Trace whole = kill_run::trace(program(), -1);
    if (whole.ending.status == kill_run::not_traceable) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_EQ(whole.ending.status, 0);
    const long commit = commit_before_renames(whole.calls);
    ASSERT_GE(commit, 0);

    lay_out();
    const std::string exe_before = read_file(dos("QBASIC.EXE"));
    kill_run::Trace swapped = kill_run::trace(program(), commit, [&] {
      fs::rename(scratch_ / "C" / "OTHER.EXE", dos(c.swapped));
    });
    EXPECT_EQ(swapped.ending.status, 0);
    Screen box = last_key_wait(read_file(scratch_ / "log"));
    EXPECT_EQ(box_lines(box, 3),
              (std::vector<std::string>{"Unable to rename the updated file.", "", std::string("'") + c.message + "'"}));
    EXPECT_EQ(read_file(dos(c.swapped)), other_);
    if (c.later_run) {
      EXPECT_TRUE(read_file(dos("QBASIC.EXE")) == exe_before);
    } else {
      EXPECT_FALSE(fs::exists(dos("QBASIC.BAK")));
    }
    // The finished patch waits in the current directory, as after any
    // rename that fails.
    EXPECT_TRUE(read_file(scratch_ / "C" / "QBASIC.MOD") == patched(original_, {100, 40000}, "DOC"));
  }
}

}  // namespace
