// The patched QBASIC.EXE is on the disk before it takes its name, and its
// name is on the disk after: strace shows the work file synced before its
// rename and QBASIC.EXE's directory synced after, on the first and a later
// run, and where the work file has to be copied from another file system
// of drive C: (then the copy is what is synced and renamed); a large work
// file's writes are all over before its sync; and a failed sync of the
// new name, or a failed close, is reported.
#include <gtest/gtest.h>

#include "selmask_harness.h"
#include "support/sync_trace.h"

namespace {

using namespace selmask_test;

TEST(SelmaskSyncOrder, WorkFileSyncedBeforeItsRenameAndTheDirectoryAfter) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* name;
    bool later_run;
    const char* cwd;
    bool own_file_system;
  } cases[] = {
      {"first run", false, "C", false},
      {"later run", true, "C", false},
      {"current directory on another file system of C:", false, "C/W", true},
  };
  const std::vector<size_t> offsets = {100, 5000};
  const std::string original = make_qbasic(20000, offsets);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const fs::path exe = scratch / "C/DOS/QBASIC.EXE";
    write_file(exe, c.later_run ? patched(original, offsets, "OLD") : original);
    if (c.later_run) write_file(scratch / "C/DOS/QBASIC.BAK", original);
    if (c.own_file_system && !scratch.mount_tmpfs(scratch / c.cwd, "size=1m"))
      GTEST_SKIP() << "cannot mount a tmpfs here";
    int status = -1;
    auto calls = test_support::trace_syncs(
        {SELMASK_EXE}, patch_env(scratch / "C"), scratch / c.cwd, scratch / "run", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(read_file(exe) == patched(original, offsets, "DOC"));
    EXPECT_EQ(test_support::synced_around_rename(calls, exe.string()), "");
  }
}

// A work file of several MiB is written behind the pass by a second
// thread: all of its writes, whichever thread makes them, are over before
// its sync, and the sync comes before its rename.
TEST(SelmaskSyncOrder, LargeWorkFileWrittenWholeBeforeItsSync) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  ScratchDir scratch;
  const std::vector<size_t> offsets = {100, 3u << 20};
  const std::string original = make_qbasic((6u << 20) + 12345, offsets);
  const fs::path exe = scratch / "C/DOS/QBASIC.EXE";
  write_file(exe, original);
  int status = -1;
  auto calls = test_support::trace_all_threads(
      {SELMASK_EXE}, patch_env(scratch / "C"), scratch / "C", scratch / "run", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(read_file(exe) == patched(original, offsets, "DOC"));
  EXPECT_EQ(test_support::written_before_sync_and_rename(calls, (scratch / "C/QBASIC.MOD").string(), exe.string()),
            "");
}

// The new QBASIC.EXE has its name, but that name could not be synced, or
// the host reported lost data at the work file's close: the run ends in
// the write-error box, and the disk holds the patch as QBASIC.EXE and the
// unpatched file as QBASIC.BAK.
TEST(SelmaskSyncOrder, NewFileNotSurelyOnTheDiskIsAWriteError) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* name;
    const char* call;
    const char* path;  // below the scratch folder
  } cases[] = {
      {"sync of the folder after the rename", "fsync", "C/DOS"},
      {"close of the new file", "close", "C/DOS/QBASIC.EXE"},
  };
  const std::vector<size_t> offsets = {100, 5000};
  const std::string original = make_qbasic(20000, offsets);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const fs::path exe = scratch / "C/DOS/QBASIC.EXE";
    write_file(exe, original);
    const fs::path log = scratch / "screen.log";
    auto env = patch_env(scratch / "C");
    env.emplace("DOS_SCREEN_LOG", log.string());
    int status = test_support::run_with_failing_call({SELMASK_EXE}, env, scratch / "C", scratch / "run", c.call,
                                                     scratch / c.path);
    ASSERT_EQ(status, 0);
    const Screen box = last_key_wait(read_file(log));
    EXPECT_EQ(box_lines(box, 1)[0], "An error occured while outputing updated 'QBASIC.EXE'");
    EXPECT_TRUE(read_file(exe) == patched(original, offsets, "DOC"));
    EXPECT_TRUE(read_file(scratch / "C/DOS/QBASIC.BAK") == original);
  }
}

}  // namespace
