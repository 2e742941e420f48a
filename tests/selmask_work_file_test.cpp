// selmask's work file QBASIC.MOD when things are not as they seem: a link
// left under its name, an original that not everyone may read, a current directory on another file system inside
// drive C:, and a signal from outside in the middle of the pass or of the
// copy from that other file system.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "selmask_harness.h"
#include "selmask_kill_run.h"

namespace {

using namespace selmask_test;

const std::vector<size_t> mask_offsets = {100, 2045, 40000};

class WorkFile : public ::testing::Test {
 protected:
  WorkFile() : original_(make_qbasic(64 * 1024, mask_offsets)) {}

  RunResult run(const std::string& cwd) {
    return run_selmask({},
                       {{"DOS_DRIVE_C", (scratch_ / "C").string()},
                        {"DOS_PATH", "C:\\DOS"},
                        {"DOS_KEYS", "{Enter}{Ctrl-X}DOC{Enter}{Until:Press any key}x"}},
                       scratch_ / cwd, scratch_ / "log");
  }
  void lay_out(bool later_run) {
    fs::remove(bak_);
    write_file(exe_, later_run ? patched(original_, mask_offsets, "OLD") : original_);
    if (later_run) write_file(bak_, original_);
  }

  ScratchDir scratch_;
  const std::string original_;
  const fs::path exe_ = scratch_ / "C/DOS/QBASIC.EXE";
  const fs::path bak_ = scratch_ / "C/DOS/QBASIC.BAK";
};

bool shows_success(const RunResult& result) {
  return last_key_wait(result.log).contains("'QBASIC.EXE' successfully updated.");
}

// A link named QBASIC.MOD to a file outside the drive: the link goes, the
// file it pointed at is never written, and QBASIC.EXE is a file of its own.
TEST_F(WorkFile, LinkUnderTheWorkFilesNameIsRemovedNotFollowed) {
  for (bool later_run : {false, true}) {
    SCOPED_TRACE(later_run ? "later run" : "first run");
    lay_out(later_run);
    const fs::path outside = scratch_ / "outside.txt";
    write_file(outside, "not the editor");
    fs::remove(scratch_ / "C/QBASIC.MOD");
    fs::create_symlink(outside, scratch_ / "C/QBASIC.MOD");
    RunResult result = run("C");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(shows_success(result));
    EXPECT_EQ(read_file(outside), "not the editor");
    struct stat st;
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "the file outside was made executable";
    EXPECT_FALSE(fs::is_symlink(exe_));
    EXPECT_TRUE(read_file(exe_) == patched(original_, mask_offsets, "DOC"));
    EXPECT_TRUE(read_file(bak_) == original_);
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch_ / "C/QBASIC.MOD")));
  }
}

// The patched QBASIC.EXE may be read, written and run by whom the
// original could be read and written; it is run where it is read. The
// first run takes the bits of QBASIC.EXE, a later one those of
// QBASIC.BAK, which keeps them.
TEST_F(WorkFile, PatchedEditorKeepsTheOriginalsPermissions) {
  const struct {
    mode_t original, patched;
  } cases[] = {
      {0600, 0700}, {0640, 0750}, {0644, 0755}, {0700, 0700}, {0755, 0755}, {0604, 0705},
  };
  for (bool later_run : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(later_run ? "later run, " : "first run, ") + std::to_string(c.original));
      lay_out(later_run);
      fs::permissions(later_run ? bak_ : exe_, static_cast<fs::perms>(c.original));
      RunResult result = run("C");
      ASSERT_EQ(result.status, 0);
      ASSERT_TRUE(shows_success(result));
      struct stat st;
      ASSERT_EQ(stat(exe_.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.patched) << std::oct << (st.st_mode & 07777);
      ASSERT_EQ(stat(bak_.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.original) << std::oct << (st.st_mode & 07777);
    }
  }
}

// The current directory C:\W is a tmpfs mounted inside drive C:'s folder:
// the work file still takes QBASIC.EXE's place.
TEST_F(WorkFile, CurrentDirectoryOnAnotherFileSystemOfTheSameDrive) {
  if (!scratch_.mount_tmpfs(scratch_ / "C/W", "size=1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
  for (bool later_run : {false, true}) {
    SCOPED_TRACE(later_run ? "later run" : "first run");
    lay_out(later_run);
    RunResult result = run("C/W");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(shows_success(result)) << last_key_wait(result.log).row_text(11);
    EXPECT_TRUE(read_file(exe_) == patched(original_, mask_offsets, "DOC"));
    EXPECT_TRUE(read_file(bak_) == original_);
    EXPECT_TRUE(fs::is_empty(scratch_ / "C/W"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_ / "C/DOS"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"QBASIC.BAK", "QBASIC.EXE"}));
  }
}

// A signal from outside while the pass writes: SIGTERM and SIGHUP end the
// run and take the partial QBASIC.MOD with them (Ctrl-Break, which keeps
// it, is a key of the script in the files test). The run is stopped (SIGSTOP) once the work file has
// grown, so the signal is sure to find the pass under way.
TEST_F(WorkFile, SignalFromOutsideDuringThePass) {
  const std::string big = make_qbasic(48u << 20, {100, 30u << 20});
  write_file(exe_, big);
  const fs::path mod = scratch_ / "C/QBASIC.MOD";
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(mod);
    kill_run::Program program{{SELMASK_EXE},
                              {"DOS_DRIVE_C=" + (scratch_ / "C").string(), "DOS_PATH=C:\\DOS",
                               "DOS_SCREEN=headless",
                               "DOS_KEYS={Enter}{Ctrl-X}DOC{Enter}{Until:Press any key}x"},
                              scratch_ / "C"};
    pid_t pid = kill_run::start(program, false);
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ignored;
    for (;;) {
      const uintmax_t grown = fs::file_size(mod, ignored);
      if (grown != static_cast<uintmax_t>(-1) && grown >= (1u << 20)) break;
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGSTOP);
    const uintmax_t size = fs::file_size(mod, ignored);
    kill(pid, sig);
    kill(pid, SIGCONT);
    const int status = kill_run::status_of(kill_run::wait_status(pid));
    ASSERT_LT(size, big.size()) << "the pass was over before the signal";
    EXPECT_EQ(status, 128 + sig);
    EXPECT_FALSE(fs::exists(mod));
    EXPECT_TRUE(read_file(exe_) == big);
    EXPECT_FALSE(fs::exists(bak_));
  }
}

// SIGTERM while the work file is being copied into QBASIC.EXE's folder
// from another file system of drive C: (strace sends it at the copy's
// rename into place, which it fails): the hidden copy goes with the
// program, and QBASIC.MOD stays whole, as after a failed rename.
TEST_F(WorkFile, SignalFromOutsideDuringTheCopyToAnotherFileSystem) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  if (!scratch_.mount_tmpfs(scratch_ / "C/W", "size=1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
  lay_out(false);
  // The first rename is the work file's own, which fails across the file
  // systems; the second puts the copy in place.
  test_support::ProgramRun run = test_support::run_program(
      {"/usr/bin/strace", "-qq", "-f", "-o", (scratch_ / "run.strace").string(), "-e", "trace=rename", "-e",
       "inject=rename:error=EINTR:signal=SIGTERM:when=2", SELMASK_EXE},
      patch_env(scratch_ / "C", true), scratch_ / "C/W", scratch_ / "run", std::chrono::seconds(60));
  EXPECT_EQ(run.status, 128 + SIGTERM) << read_file(scratch_ / "run.strace");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch_ / "C/DOS")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"QBASIC.BAK"});
  EXPECT_TRUE(read_file(bak_) == original_);
  EXPECT_TRUE(read_file(scratch_ / "C/W/QBASIC.MOD") == patched(original_, mask_offsets, "DOC"));
}

}  // namespace
