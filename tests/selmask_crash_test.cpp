// Crash consistency of the mask patch: selmask runs headless on a large
// stand-in QBASIC.EXE and is killed with SIGKILL, at random moments over
// the whole run and at every system call of its last stretch (the work
// file's commit and the two renames). After each kill the original bytes
// must still be on the disk, QBASIC.EXE must be the original, the earlier
// patch or the complete new one wherever it exists, and the next run,
// unkilled, must succeed and leave the complete patch.
//
// SELMASK_CRASH_KILLS sets the number of kills at random moments
// (default 200); SELMASK_CRASH_SEED fixes the random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "selmask_harness.h"
#include "selmask_kill_run.h"

namespace {

using namespace selmask_test;
using kill_run::bytes_of;
using kill_run::Program;

// The stand-in editor: random bytes over an alphabet with many 'T' and
// 'X', so that runs of "TXT" and their near misses fall on every block
// boundary of the pass, with the editor's own "*.TXT" inside.
std::string make_stand_in(size_t size) {
  const char alphabet[] = "TTTTXXXXT.*MZ\x01\xff";
  std::mt19937 random(20240601);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = alphabet[pick(random)];
  bytes.replace(0, 2, "MZ");
  bytes.replace(size / 3, 5, "*.TXT");
  return bytes;
}

// Where a kill left the files.
enum Outcome { before_pass, during_pass, before_renames, between_renames, after_renames };
const char* const outcome_names[] = {"before the pass", "during the pass",
                                     "pass done, before the renames", "between the renames",
                                     "after the renames"};
using Counts = std::array<int, 5>;

std::string summary(const Counts& counts) { return kill_run::summary(counts, outcome_names); }

// First runs find no QBASIC.BAK and patch QBASIC.EXE itself; later runs
// patch from QBASIC.BAK over an earlier patch with another mask.
enum RunKind { first_run, later_run };

class SelmaskCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    // A tmpfs keeps the many rewrites of the 4 MiB files off the host's
    // disk; without mounts the scratch directory itself serves.
    drive_c_ = scratch_ / "C";
    scratch_.mount_tmpfs(drive_c_, "size=64m");
    fs::create_directories(drive_c_ / "DOS");
  }

  fs::path exe() const { return drive_c_ / "DOS" / "QBASIC.EXE"; }
  fs::path bak() const { return drive_c_ / "DOS" / "QBASIC.BAK"; }
  // The work file is made in the current directory.
  fs::path work(bool in_dos) const { return (in_dos ? drive_c_ / "DOS" : drive_c_) / "QBASIC.MOD"; }

  Program program(const std::string& mask, bool in_dos) const {
    return Program{{SELMASK_EXE},
                   {"DOS_DRIVE_C=" + drive_c_.string(), "DOS_PATH=C:\\DOS", "DOS_SCREEN=headless",
                    "DOS_KEYS=x{Ctrl-X}" + mask + "{Enter}{Until:successfully}x"},
                   in_dos ? drive_c_ / "DOS" : drive_c_};
  }

  void lay_out(RunKind kind) {
    for (const fs::path& path : {exe(), bak(), work(false), work(true)}) fs::remove(path);
    if (kind == first_run) {
      write_file(exe(), original_);
    } else {
      write_file(bak(), original_);
      write_file(exe(), earlier_patch_);
    }
  }

  // The patch as an unkilled first run makes it, with the mask given.
  std::string patch_with(const std::string& mask) {
    lay_out(first_run);
    EXPECT_EQ(kill_run::run_to_end(program(mask, false)), 0) << mask;
    return bytes_of(exe());
  }

  // The state a kill left, checked; returns where the kill fell.
  Outcome check_after_kill(RunKind kind, bool in_dos) {
    const std::string& before = kind == first_run ? original_ : earlier_patch_;
    const bool has_exe = fs::exists(exe());
    const bool has_bak = fs::exists(bak());
    const bool has_work = fs::exists(work(in_dos));
    const std::string exe_bytes = has_exe ? bytes_of(exe()) : "";
    const std::string bak_bytes = has_bak ? bytes_of(bak()) : "";

    // The original bytes are kept, and only as they were.
    EXPECT_TRUE((has_exe && exe_bytes == original_) || (has_bak && bak_bytes == original_))
        << "the original QBASIC.EXE is lost";
    if (has_bak) {
      EXPECT_TRUE(bak_bytes == original_) << "QBASIC.BAK is not the original";
    }
    if (kind == later_run) {
      EXPECT_TRUE(has_bak) << "QBASIC.BAK went away";
    }

    if (!has_exe) {
      // A later run replaces QBASIC.EXE in one step: only a first run,
      // between its two renames, leaves none.
      EXPECT_EQ(kind, first_run) << "a later run left no QBASIC.EXE";
      // Only while the work file waits to be put in place, whole.
      EXPECT_TRUE(has_work && bytes_of(work(in_dos)) == new_patch_)
          << "QBASIC.EXE is missing and the work file is not the complete patch";
      return between_renames;
    }
    if (exe_bytes == new_patch_) {
      EXPECT_TRUE(has_bak) << "patched, but the original was not kept";
      EXPECT_FALSE(has_work) << "the work file stayed behind";
      return after_renames;
    }
    EXPECT_TRUE(exe_bytes == before) << "QBASIC.EXE is neither what it was nor the complete patch ("
                                     << exe_bytes.size() << " bytes)";
    if (!has_work) return before_pass;
    return fs::file_size(work(in_dos)) < original_.size() ? during_pass : before_renames;
  }

  // The next run, unkilled, finishes the job.
  void check_next_run(bool in_dos) {
    EXPECT_EQ(kill_run::run_to_end(program("DOC", in_dos)), 0) << "the run after the kill failed";
    EXPECT_TRUE(fs::exists(exe()) && bytes_of(exe()) == new_patch_)
        << "QBASIC.EXE is not the complete patch after the next run";
    EXPECT_TRUE(fs::exists(bak()) && bytes_of(bak()) == original_)
        << "QBASIC.BAK is not the original after the next run";
    EXPECT_FALSE(fs::exists(work(in_dos))) << "the work file stayed behind";
  }

  // The stand-in of the given size and the two patches the kills are
  // checked against, made by unkilled runs, and their plausibility: each
  // differs from the original only where the original has "TXT", which
  // the mask has replaced.
  void make_files(size_t size) {
    original_ = make_stand_in(size);
    earlier_patch_ = patch_with("BAS");
    new_patch_ = patch_with("DOC");
    for (const auto& [patch, mask] :
         {std::pair{&earlier_patch_, "BAS"}, std::pair{&new_patch_, "DOC"}}) {
      ASSERT_EQ(patch->size(), size) << mask;
      size_t replaced = 0;
      for (size_t i = 0; i < size;) {
        if ((*patch)[i] == original_[i]) {
          ++i;
          continue;
        }
        ASSERT_LE(i + 3, size);
        ASSERT_EQ(original_.substr(i, 3), "TXT") << mask << " at " << i;
        ASSERT_EQ(patch->substr(i, 3), mask) << mask << " at " << i;
        ++replaced;
        i += 3;
      }
      ASSERT_GT(replaced, size / 1000) << mask;
      ASSERT_EQ(patch->substr(size / 3, 5), std::string("*.") + mask);
    }
  }

  ScratchDir scratch_;
  fs::path drive_c_;
  std::string original_, earlier_patch_, new_patch_;
};

// Kills at moments spread evenly over a whole run, first and later runs in
// turn, from C:\ and from C:\DOS in turn.
TEST_F(SelmaskCrash, KillsAtRandomMomentsLeaveConsistentFiles) {
  ASSERT_NO_FATAL_FAILURE(make_files(4u << 20));
  const int kills = kill_run::count_from_environment("SELMASK_CRASH_KILLS", 200);
  const unsigned seed = static_cast<unsigned>(
      kill_run::count_from_environment("SELMASK_CRASH_SEED", static_cast<int>(std::random_device{}() % 1000000)));
  std::mt19937 random(seed);

  auto whole_run = [&](RunKind kind, bool in_dos) {
    return [this, kind, in_dos] {
      lay_out(kind);
      double seconds = 0;
      EXPECT_EQ(kill_run::run_to_end(program("DOC", in_dos), &seconds), 0);
      return seconds;
    };
  };
  const double duration = kill_run::median_run_length(
      {whole_run(first_run, false), whole_run(later_run, true), whole_run(first_run, false),
       whole_run(later_run, true), whole_run(first_run, false)});
  ASSERT_FALSE(HasFailure());
  std::uniform_real_distribution<double> moment(0, duration);

  Counts counts{};
  int finished_first = 0;
  int done = 0;
  for (int i = 0; i < kills && !HasFailure(); ++i, ++done) {
    const RunKind kind = i % 2 == 0 ? first_run : later_run;
    const bool in_dos = (i / 2) % 2 == 1;
    const double delay = moment(random);
    SCOPED_TRACE("kill " + std::to_string(i) + (kind == first_run ? ", first run" : ", later run") +
                 (in_dos ? ", in C:\\DOS" : ", in C:\\") + ", after " + std::to_string(delay * 1e3) +
                 " ms of " + std::to_string(duration * 1e3));
    lay_out(kind);
    kill_run::Ending ending = kill_run::kill_after(program("DOC", in_dos), delay);
    if (!ending.killed) {
      EXPECT_EQ(ending.status, 0);
      ++finished_first;
    }
    ++counts[check_after_kill(kind, in_dos)];
    check_next_run(in_dos);
  }
  std::printf("selmask: %d kills at random moments over %.0f ms runs (seed %u; %d ended before "
              "their kill): %s\n",
              done, duration * 1e3, seed, finished_first, summary(counts).c_str());
  RecordProperty("outcomes", summary(counts));
}

// Kills at the entry of each system call of a run's last stretch: every
// state from the commit of the work file to the exit, the instants
// between the two renames among them. The calls of that stretch are the
// same for any size of file; a small one keeps the many runs short.
TEST_F(SelmaskCrash, KillsAtEachCallOfTheRenamesLeaveConsistentFiles) {
  ASSERT_NO_FATAL_FAILURE(make_files(256u << 10));
  Counts counts{};
  int kills = 0;
  // A first run from C:\, a later run from C:\DOS (the work file then
  // lies beside QBASIC.EXE).
  for (const auto& [kind, in_dos] : {std::pair{first_run, false}, std::pair{later_run, true}}) {
    lay_out(kind);
    kill_run::Trace whole = kill_run::trace(program("DOC", in_dos), -1);
    if (whole.ending.status == kill_run::not_traceable) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_EQ(whole.ending.status, 0);
    std::vector<long> points = kill_run::final_calls(whole.calls);
    ASSERT_GE(points.size(), 4u);
    for (long point : points) {
      SCOPED_TRACE(std::string(kind == first_run ? "first run" : "later run") +
                   (in_dos ? " in C:\\DOS" : " in C:\\") + ", killed at system call " +
                   std::to_string(point) + " of " + std::to_string(whole.calls.size()) +
                   " (number " + std::to_string(whole.calls[point]) + ")");
      lay_out(kind);
      kill_run::Trace cut = kill_run::trace(program("DOC", in_dos), point);
      ASSERT_TRUE(cut.ending.killed) << "the run ended before its kill";
      ++counts[check_after_kill(kind, in_dos)];
      check_next_run(in_dos);
      ++kills;
      if (HasFailure()) return;
    }
  }
  std::printf("selmask: %d kills at the system calls of the renames: %s\n", kills,
              summary(counts).c_str());
  RecordProperty("outcomes", summary(counts));
  // Each kind of run passes through every one of these states.
  EXPECT_GT(counts[before_renames], 0);
  EXPECT_GT(counts[between_renames], 0);
  EXPECT_GT(counts[after_renames], 0);
}

}  // namespace

// What a run stopped between its two renames leaves (the original as
// QBASIC.BAK, the patch as QBASIC.MOD, no QBASIC.EXE), met by the next
// run however it finds the editor: QBASIC.BAK stands for the missing
// QBASIC.EXE beside it, which is made again from it.
TEST_F(SelmaskCrash, NextRunAfterAStopBetweenTheRenamesMakesQbasicExeAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool in_dos;
  };
  const Case cases[] = {
      {"found along PATH", {}, false},
      {"found in the current directory", {}, true},
      {"named with /p", {"/p", "C:\\DOS"}, false},
  };
  original_ = make_stand_in(64u << 10);
  new_patch_ = patch_with("DOC");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lay_out(first_run);
    fs::rename(exe(), bak());
    write_file(work(c.in_dos), new_patch_.substr(0, 1000));  // a stale work file
    RunResult r = run_selmask(c.args,
                              {{"DOS_DRIVE_C", drive_c_.string()},
                               {"DOS_PATH", "C:\\DOS"},
                               {"DOS_KEYS", "x{Ctrl-X}DOC{Enter}{Until:successfully}x"}},
                              c.in_dos ? drive_c_ / "DOS" : drive_c_, scratch_ / "screen.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(last_key_wait(r.log).contains("'QBASIC.EXE' successfully updated."));
    EXPECT_TRUE(fs::exists(exe()) && bytes_of(exe()) == new_patch_);
    EXPECT_TRUE(bytes_of(bak()) == original_);
    EXPECT_FALSE(fs::exists(work(c.in_dos)));
  }
}
