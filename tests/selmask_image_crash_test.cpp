// selmask patching an 8 MiB QBASIC.EXE inside a FAT16 disk image, killed
// with SIGKILL at random moments of first and later runs. After each kill
// fsck.fat -n finds nothing worse than lost clusters, and the original is
// whole in QBASIC.EXE or QBASIC.BAK. SELMASK_IMAGE_CRASH_KILLS sets the
// number of kills (100), SELMASK_IMAGE_CRASH_SEED the seed.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "platform_fat_fixture.h"
#include "selmask_harness.h"
#include "selmask_kill_run.h"

namespace {

using fat_test::FatImage;

// What fsck.fat -n may say after a kill: the lost clusters of a chain
// whose entry was never written, and the second FAT copy still behind the
// first (a kill between the two copies). Anything else is damage.
bool only_lost_clusters(const std::string& report, bool* fats_differ) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("Reclaimed ", 0) == 0 ||
        line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos)
      continue;
    if (line == "FATs differ but appear to be intact." || line == "  Using first FAT.") {
      *fats_differ = true;
      continue;
    }
    return false;
  }
  return true;
}

class SelmaskImageCrash : public ::testing::Test {
 protected:
  SelmaskImageCrash() : image_(fat_test::whole_disk_fat16) {}

  kill_run::Program program() const {
    return kill_run::Program{{SELMASK_EXE},
                             {"DOS_DRIVE_C=" + image_.path().string(), "DOS_CWD=C:\\DOS",
                              "DOS_SCREEN=headless",
                              "DOS_KEYS=x{Ctrl-X}DOC{Enter}{Until:successfully}x"},
                             image_.path().parent_path()};
  }

  // The image as a first run (QBASIC.EXE only) or a later run (a patched
  // QBASIC.EXE and the original as QBASIC.BAK) finds it.
  std::string layout(bool later) {
    FatImage fresh(fat_test::whole_disk_fat16);
    EXPECT_EQ(fresh.mtools("mmd ::DOS").status, 0);
    fresh.put("DOS/QBASIC.EXE", later ? selmask_test::patched(original_, {size_ / 3}, "BAS") : original_);
    if (later) fresh.put("DOS/QBASIC.BAK", original_);
    return fresh.bytes();
  }

  const size_t size_ = 8u << 20;
  const std::string original_ = selmask_test::make_qbasic(size_, {size_ / 3});
  FatImage image_;
};

TEST_F(SelmaskImageCrash, KillsAtRandomMomentsLeaveNothingWorseThanLostClusters) {
  const std::string layouts[2] = {layout(false), layout(true)};
  const int kills = kill_run::count_from_environment("SELMASK_IMAGE_CRASH_KILLS", 100);
  const unsigned seed = static_cast<unsigned>(kill_run::count_from_environment(
      "SELMASK_IMAGE_CRASH_SEED", static_cast<int>(std::random_device{}() % 1000000)));
  std::mt19937 random(seed);

  std::vector<std::function<double()>> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back([&, i] {
      test_support::write_file(image_.path(), layouts[i % 2]);
      double seconds = 0;
      EXPECT_EQ(kill_run::run_to_end(program(), &seconds), 0);
      return seconds;
    });
  }
  const double duration = kill_run::median_run_length(runs);
  ASSERT_FALSE(HasFailure());
  // A little past the median, so that the runs' ends are reached too.
  std::uniform_real_distribution<double> moment(0, duration * 1.5);

  int finished = 0, lost = 0, fats_behind = 0, patched = 0, with_bak = 0;
  for (int i = 0; i < kills && !HasFailure(); ++i) {
    const bool later = i % 2 == 1;
    const double delay = moment(random);
    SCOPED_TRACE("kill " + std::to_string(i) + (later ? ", later run" : ", first run") + " after " +
                 std::to_string(delay * 1e3) + " ms of " + std::to_string(duration * 1e3) + " (seed " +
                 std::to_string(seed) + ")");
    test_support::write_file(image_.path(), layouts[later]);
    if (!kill_run::kill_after(program(), delay).killed) ++finished;

    test_support::ProgramRun check = image_.fsck();
    bool fats_differ = false;
    EXPECT_TRUE(only_lost_clusters(check.out + check.err, &fats_differ)) << check.out << check.err;
    if (check.status != 0) ++lost;
    if (fats_differ) ++fats_behind;
    const std::string exe = image_.mtype("DOS/QBASIC.EXE");
    const std::string bak = image_.mtype("DOS/QBASIC.BAK");
    EXPECT_TRUE(exe == original_ || bak == original_) << "the original is lost";
    if (bak.rfind("<mcopy failed", 0) != 0) {
      EXPECT_TRUE(bak == original_) << "QBASIC.BAK is not the original";
      if (!later) ++with_bak;
    }
    if (exe == selmask_test::patched(original_, {size_ / 3}, "DOC")) ++patched;
  }
  std::printf("selmask on an image: %d kills over %.0f ms runs (seed %u): %d ended first, %d left lost "
              "clusters (%d with the second FAT behind), %d first runs had made QBASIC.BAK, %d had the "
              "patch in place\n",
              kills, duration * 1e3, seed, finished, lost, fats_behind, with_bak, patched);
}

}  // namespace
