// The runnable stand-in editor, patched by selmask, run by DOSBox: it
// writes the mask it holds, which is the one typed (three letters, two,
// "*", lower case), or "*.TXT" when no patch was made. Each on a folder,
// on a partitioned FAT16 hard-disk image and on a floppy image of the
// layer's own writer, all three patched by selmask and mounted by DOSBox.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "platform_fat_fixture.h"
#include "selmask_harness.h"
#include "support/dosbox.h"
#include "support/floppy_image.h"

namespace {

using namespace selmask_test;
using test_support::DosboxDrive;

struct MaskCase {
  const char* name;
  const char* typed;  // nullptr: no patch
  const char* written;
};

const MaskCase mask_cases[] = {
    {"unpatched", nullptr, "*.TXT"},   {"three_letters", "BAS", "*.BAS"}, {"two_letters", "DB", "*.DB"},
    {"star", "*", "*.*"},              {"lower_case", "doc", "*.doc"},
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class RunnableStandIn
    : public ::testing::TestWithParam<std::tuple<DosboxDrive::Kind, MaskCase>> {
 protected:
  void SetUp() override {
    if (!test_support::dosbox_installed()) GTEST_SKIP() << test_support::dosbox_missing;
    const std::string stand_in = read_file(RUNNABLE_QBASIC);
    ASSERT_FALSE(stand_in.empty()) << RUNNABLE_QBASIC " has not been built";
    switch (std::get<0>(GetParam())) {
      case DosboxDrive::folder:
        drive_ = {'C', DosboxDrive::folder, scratch_ / "C"};
        ASSERT_TRUE(write_file(drive_.host / "DOS/QBASIC.EXE", stand_in));
        break;
      case DosboxDrive::hard_disk:
        hard_disk_ = std::make_unique<fat_test::FatImage>(fat_test::partitioned_fat16);
        drive_ = {'C', DosboxDrive::hard_disk, hard_disk_->path()};
        ASSERT_EQ(hard_disk_->mtools("mmd ::DOS").status, 0);
        hard_disk_->put("DOS/QBASIC.EXE", stand_in);
        break;
      case DosboxDrive::floppy:
        drive_ = {'A', DosboxDrive::floppy, scratch_ / "floppy.img"};
        ASSERT_TRUE(test_support::make_floppy(drive_.host, {{"DOS\\QBASIC.EXE", stand_in}}));
        break;
    }
  }

  const std::string letter() const { return std::string(1, drive_.letter); }

  RunResult patch(const std::string& mask) {
    return run_selmask({},
                       {{"DOS_DRIVE_" + letter(), drive_.host.string()}, {"DOS_CWD", letter() + ":\\DOS"},
                        {"DOS_PATH", letter() + ":\\DOS"},
                        {"DOS_KEYS", "{Enter}{Ctrl-X}" + mask + "{Enter}{Until:Press any key}x"}},
                       scratch_.root(), scratch_ / "log");
  }

  test_support::ScratchDir scratch_;
  std::unique_ptr<fat_test::FatImage> hard_disk_;
  DosboxDrive drive_{};
};

TEST_P(RunnableStandIn, WritesTheMaskItHolds) {
  const MaskCase& c = std::get<1>(GetParam());
  if (c.typed != nullptr) {
    RunResult patched = patch(c.typed);
    ASSERT_EQ(patched.status, 0) << patched.err;
    ASSERT_NE(last_key_wait(patched.log).text(11, 12, 59).find("successfully updated"), std::string::npos);
  }
  test_support::DosboxRun run =
      test_support::run_in_dosbox({drive_}, {letter() + ":", "CD \\DOS", "QBASIC.EXE MASK.OUT"}, scratch_ / "dosbox");
  ASSERT_TRUE(run.ran()) << run.failure;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test_support::dosbox_file(drive_, "DOS\\MASK.OUT"), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, RunnableStandIn,
    ::testing::Combine(::testing::Values(DosboxDrive::folder, DosboxDrive::hard_disk, DosboxDrive::floppy),
                       ::testing::ValuesIn(mask_cases)),
    [](const auto& info) {
      return std::string(test_support::kind_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
