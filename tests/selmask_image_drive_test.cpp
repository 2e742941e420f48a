// selmask with C: on a FAT disk image, against the same runs on a folder:
// a partitioned FAT16 hard disk, a FAT32 one and a 4 MiB whole-disk FAT12
// one. The files, read back with mtools, equal the folder runs' files,
// fsck.fat finds the volume clean, and a second run patches from the BAK.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform_fat_fixture.h"
#include "selmask_harness.h"

namespace {

using namespace selmask_test;
using fat_test::FatImage;
using fat_test::ImageKind;

const std::vector<size_t> mask_offsets = {100, 2045, 40000, 150000};

std::string typing(const std::string& mask) {
  return "{Enter}{Ctrl-X}" + mask + "{Enter}{Until:Press any key}x";
}

class SelmaskOnImage : public ::testing::TestWithParam<ImageKind> {
 protected:
  SelmaskOnImage() : original_(make_qbasic(200 * 1024, mask_offsets)), image_(GetParam()) {}

  void SetUp() override {
    write_file(scratch_ / "C/DOS/QBASIC.EXE", original_);
    ASSERT_EQ(image_.mtools("mmd ::DOS").status, 0);
    image_.put("DOS/QBASIC.EXE", original_);
  }

  RunResult run(const std::string& drive_c, const std::string& mask) {
    return run_selmask({},
                       {{"DOS_DRIVE_C", drive_c}, {"DOS_CWD", "C:\\DOS"}, {"DOS_PATH", "C:\\DOS"},
                        {"DOS_KEYS", typing(mask)}},
                       scratch_.root(), scratch_ / "log");
  }
  // One run on the folder and one on the image, which must end alike.
  void run_both(const std::string& mask) {
    SCOPED_TRACE("mask " + mask);
    RunResult folder = run((scratch_ / "C").string(), mask);
    ASSERT_EQ(folder.status, 0) << folder.err;
    RunResult image = run(image_.path().string(), mask);
    ASSERT_EQ(image.status, 0) << image.err;
    EXPECT_NE(last_key_wait(image.log).text(11, 12, 59).find("successfully updated"), std::string::npos);
    EXPECT_TRUE(image_.mtype("DOS/QBASIC.EXE") == read_file(scratch_ / "C/DOS/QBASIC.EXE"));
    EXPECT_TRUE(image_.mtype("DOS/QBASIC.BAK") == read_file(scratch_ / "C/DOS/QBASIC.BAK"));
    EXPECT_EQ(image_.short_names("DOS"), ".           ;..          ;QBASIC   BAK;QBASIC   EXE;")
        << "no work file stays behind";
    EXPECT_FSCK_CLEAN(image_);
  }

  ScratchDir scratch_;
  const std::string original_;
  FatImage image_;
};

TEST_P(SelmaskOnImage, PatchesAsOnAFolderAndLaterFromTheBak) {
  ASSERT_NO_FATAL_FAILURE(run_both("DOC"));
  EXPECT_TRUE(image_.mtype("DOS/QBASIC.EXE") == patched(original_, mask_offsets, "DOC"));
  EXPECT_TRUE(image_.mtype("DOS/QBASIC.BAK") == original_);
  ASSERT_NO_FATAL_FAILURE(run_both("ab"));
  EXPECT_TRUE(image_.mtype("DOS/QBASIC.EXE") == patched(original_, mask_offsets, std::string("ab\0", 3)));
  EXPECT_TRUE(image_.mtype("DOS/QBASIC.BAK") == original_);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SelmaskOnImage,
                         ::testing::Values(fat_test::partitioned_fat16, fat_test::whole_disk_fat32,
                                           fat_test::whole_disk_fat12),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
