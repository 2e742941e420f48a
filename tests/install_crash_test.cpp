// Crash consistency of the installer's AUTOEXEC.BAT rewrite: the whole
// installer runs headless from the installation disk (hard disk source,
// destination C:\KESTOR, Y to the PATH question) over a large
// C:\AUTOEXEC.BAT and is killed with SIGKILL, at random moments over the
// whole run and at every system call of its last stretch. After each kill
// C:\AUTOEXEC.BAT must be the old file or the complete new one (the new
// file takes its name in one step, so no kill at a system call finds it
// absent); the old lines must never be lost; and the next run, unkilled, must succeed and leave
// the complete new C:\AUTOEXEC.BAT.
//
// INSTALL_CRASH_KILLS sets the number of kills at random moments (default
// 200); INSTALL_CRASH_SEED fixes the random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "selmask_kill_run.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using kill_run::bytes_of;
using kill_run::Program;

const fs::path install_disk = fs::path(BUILD_DIR) / "install-disk";

using test_support::write_file;

// An AUTOEXEC.BAT of the given number of lines (DOS line ends), with its
// first run of PATH lines early on and another PATH line near the end;
// and the file as the rewrite must leave it: the new PATH line added
// after the first run.
struct Autoexec {
  std::string old_file;
  std::string new_file;
};

Autoexec make_autoexec(int lines) {
  Autoexec a;
  auto both = [&a](const std::string& line) {
    a.old_file += line;
    a.new_file += line;
  };
  both("@ECHO OFF\r\n");
  both("PROMPT $P$G\r\n");
  for (int i = 0; i < lines; ++i) {
    char line[64];
    if (i == lines / 4) {
      both("PATH C:\\DOS;C:\\WINDOWS\r\n");
      both("SET PATH=%PATH%;C:\\UTIL\r\n");
      a.new_file += "PATH C:\\KESTOR;%PATH%\r\n";
    } else if (i == lines - 3) {
      both("PATH %PATH%;C:\\LATE\r\n");
    }
    std::snprintf(line, sizeof line, "SET VAR%05d=VALUE %d\r\n", i, i * 7);
    both(line);
  }
  return a;
}

std::string backup_name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "AUTOEXEC.%03d", n);
  return name;
}

// Where a kill left C:\AUTOEXEC.BAT.
enum Outcome { before_rewrite, during_rewrite, rewrite_written, between_delete_and_rename, after_rename };
const char* const outcome_names[] = {"before the rewrite", "during the rewrite",
                                     "rewrite written, old file still there",
                                     "between the delete and the rename", "after the rename"};
using Counts = std::array<int, 5>;

std::string summary(const Counts& counts) { return kill_run::summary(counts, outcome_names); }

// A first installation finds neither C:\KESTOR nor a backup; a
// reinstallation finds both the installed files and C:\AUTOEXEC.001 of an
// earlier one, so its backup is C:\AUTOEXEC.002.
enum RunKind { first_install, reinstall };
const std::string earlier_backup = "PATH C:\\DOS\r\nREM an earlier installation's backup\r\n";

class InstallCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.root();
    drive_c_ = root_ / "C";
    fs::create_directories(drive_c_);
    // A tmpfs keeps the many rewrites off the host's disk; where mounts
    // are refused the plain directory serves.
    scratch_.mount_tmpfs(drive_c_, "size=64m");
    ASSERT_TRUE(fs::exists(install_disk / "SELMASK.EXE")) << "no installation disk in " << install_disk;
    program_file_ = bytes_of(install_disk / "SELMASK.EXE");
  }

  fs::path autoexec() const { return drive_c_ / "AUTOEXEC.BAT"; }
  fs::path work() const { return drive_c_ / "AUTOEXEC.TMP"; }

  // The keys of a whole installation; the question whether to create the
  // destination comes only while it does not exist.
  Program program() const {
    const bool destination_exists = fs::exists(drive_c_ / "KESTOR");
    std::string keys = "{Enter}x{Ctrl-X}c:\\kestor{Enter}";
    if (!destination_exists) keys += "y";
    keys += "{Until:Do you wish to update}y{Until:sucessfully}x";
    return Program{{INSTALL_EXE},
                   {"DOS_DRIVE_C=" + drive_c_.string(), "DOS_DRIVE_D=" + install_disk.string(),
                    "DOS_PATH=C:\\DOS", "DOS_SCREEN=headless", "DOS_KEYS=" + keys},
                   install_disk};
  }

  void lay_out(RunKind kind) {
    for (const auto& entry : fs::directory_iterator(drive_c_)) fs::remove_all(entry.path());
    write_file(autoexec(), files_.old_file);
    if (kind == reinstall) {
      fs::create_directories(drive_c_ / "KESTOR");
      for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"})
        fs::copy_file(install_disk / name, drive_c_ / "KESTOR" / name);
      write_file(drive_c_ / backup_name(1), earlier_backup);
    }
  }

  // Whether some C:\AUTOEXEC.nnn holds the old file whole.
  bool old_file_backed_up() const {
    for (int n = 1; n <= 9; ++n) {
      fs::path backup = drive_c_ / backup_name(n);
      if (fs::exists(backup) && bytes_of(backup) == files_.old_file) return true;
    }
    return false;
  }

  // The state a kill left, checked; returns where the kill fell.
  Outcome check_after_kill(RunKind kind) {
    if (kind == reinstall) {
      EXPECT_TRUE(bytes_of(drive_c_ / backup_name(1)) == earlier_backup)
          << "the earlier backup was changed";
    }
    if (!fs::exists(autoexec())) {
      EXPECT_TRUE(fs::exists(work()) && bytes_of(work()) == files_.new_file)
          << "C:\\AUTOEXEC.BAT is missing and C:\\AUTOEXEC.TMP is not the complete new file";
      EXPECT_TRUE(old_file_backed_up()) << "the old lines are lost";
      return between_delete_and_rename;
    }
    const std::string now = bytes_of(autoexec());
    if (now == files_.new_file) {
      EXPECT_FALSE(fs::exists(work())) << "C:\\AUTOEXEC.TMP stayed behind";
      EXPECT_TRUE(old_file_backed_up()) << "the new file is in place without a backup of the old";
      return after_rename;
    }
    EXPECT_TRUE(now == files_.old_file)
        << "C:\\AUTOEXEC.BAT is neither the old nor the new file (" << now.size() << " bytes)";
    if (!fs::exists(work())) return before_rewrite;
    return bytes_of(work()) == files_.new_file ? rewrite_written : during_rewrite;
  }

  // The next run, unkilled, installs and leaves the complete new file.
  void check_next_run() {
    EXPECT_EQ(kill_run::run_to_end(program()), 0) << "the run after the kill failed";
    EXPECT_TRUE(fs::exists(autoexec()) && bytes_of(autoexec()) == files_.new_file)
        << "C:\\AUTOEXEC.BAT after the next run is not the complete new file ("
        << (fs::exists(autoexec()) ? fs::file_size(autoexec()) : 0) << " bytes, "
        << files_.new_file.size() << " expected)";
    EXPECT_FALSE(fs::exists(work())) << "C:\\AUTOEXEC.TMP stayed behind";
    EXPECT_TRUE(old_file_backed_up()) << "no backup holds the old file";
    EXPECT_TRUE(bytes_of(drive_c_ / "KESTOR" / "SELMASK.EXE") == program_file_)
        << "C:\\KESTOR\\SELMASK.EXE is not the program";
  }

  test_support::ScratchDir scratch_{"install_crash_"};
  fs::path root_, drive_c_;
  std::string program_file_;
  Autoexec files_;
};

// Kills at moments spread evenly over a whole installation, first
// installations and reinstallations in turn.
TEST_F(InstallCrash, KillsAtRandomMomentsLeaveAConsistentAutoexec) {
  files_ = make_autoexec(6000);
  const int kills = kill_run::count_from_environment("INSTALL_CRASH_KILLS", 200);
  const unsigned seed = static_cast<unsigned>(kill_run::count_from_environment(
      "INSTALL_CRASH_SEED", static_cast<int>(std::random_device{}() % 1000000)));
  std::mt19937 random(seed);

  auto whole_run = [&](RunKind kind) {
    return [this, kind] {
      lay_out(kind);
      double seconds = 0;
      EXPECT_EQ(kill_run::run_to_end(program(), &seconds), 0);
      EXPECT_TRUE(bytes_of(autoexec()) == files_.new_file) << "an unkilled run makes another file";
      return seconds;
    };
  };
  const double duration =
      kill_run::median_run_length({whole_run(first_install), whole_run(reinstall), whole_run(first_install)});
  ASSERT_FALSE(HasFailure());
  std::uniform_real_distribution<double> moment(0, duration);

  Counts counts{};
  int finished_first = 0;
  int done = 0;
  for (int i = 0; i < kills && !HasFailure(); ++i, ++done) {
    const RunKind kind = i % 2 == 0 ? first_install : reinstall;
    const double delay = moment(random);
    SCOPED_TRACE("kill " + std::to_string(i) +
                 (kind == first_install ? ", first installation" : ", reinstallation") +
                 ", after " + std::to_string(delay * 1e3) + " ms of " +
                 std::to_string(duration * 1e3));
    lay_out(kind);
    kill_run::Ending ending = kill_run::kill_after(program(), delay);
    if (!ending.killed) {
      EXPECT_EQ(ending.status, 0);
      ++finished_first;
    }
    ++counts[check_after_kill(kind)];
    check_next_run();
  }
  std::printf("install: %d kills at random moments over %.0f ms runs (seed %u; %d ended before "
              "their kill): %s\n",
              done, duration * 1e3, seed, finished_first, summary(counts).c_str());
  RecordProperty("outcomes", summary(counts));
}

// Kills at the entry of each system call of a run's last stretch: the
// commits of C:\AUTOEXEC.TMP and the backup, the removal of the old file,
// the rename, the exit. These states last microseconds.
TEST_F(InstallCrash, KillsAtEachCallOfTheReplacementLeaveAConsistentAutoexec) {
  files_ = make_autoexec(2000);
  Counts counts{};
  int kills = 0;
  // The stretch is the same for both kinds but for the backup's number.
  for (RunKind kind : {first_install}) {
    lay_out(kind);
    kill_run::Trace whole = kill_run::trace(program(), -1);
    if (whole.ending.status == kill_run::not_traceable) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_EQ(whole.ending.status, 0);
    std::vector<long> points = kill_run::final_calls(whole.calls);
    ASSERT_GE(points.size(), 4u);
    for (long point : points) {
      SCOPED_TRACE(std::string(kind == first_install ? "first installation" : "reinstallation") +
                   ", killed at system call " + std::to_string(point) + " of " +
                   std::to_string(whole.calls.size()) + " (number " +
                   std::to_string(whole.calls[point]) + ")");
      lay_out(kind);
      kill_run::Trace cut = kill_run::trace(program(), point);
      ASSERT_TRUE(cut.ending.killed) << "the run ended before its kill";
      ++counts[check_after_kill(kind)];
      check_next_run();
      ++kills;
      if (HasFailure()) return;
    }
  }
  std::printf("install: %d kills at the system calls of the replacement: %s\n", kills,
              summary(counts).c_str());
  RecordProperty("outcomes", summary(counts));
  EXPECT_GT(counts[rewrite_written], 0);
  // The new file takes the old one's name in one step: no kill finds the
  // drive without C:\AUTOEXEC.BAT.
  EXPECT_EQ(counts[between_delete_and_rename], 0);
  EXPECT_GT(counts[after_rename], 0);
}

}  // namespace
