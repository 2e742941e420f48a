// selmask with C: on a FAT disk image, against the same runs on a folder:
// a partitioned FAT16 hard disk, a FAT32 one and a 4 MiB whole-disk FAT12
// one. The files, read back with mtools, equal the folder runs' files,
// fsck.fat finds the volume clean, and a second run patches from the BAK.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform_fat_fixture.h"
#include "selmask_harness.h"
#include "support/sync_trace.h"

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

// A QBASIC.EXE copied in by another system under a long name: the long
// name goes with the file that becomes QBASIC.BAK, and the patch under
// QBASIC.EXE has none.
TEST_P(SelmaskOnImage, ALongNameGoesWithTheFileRenamed) {
  ASSERT_EQ(image_.mtools("mdel ::DOS/QBASIC.EXE").status, 0);
  image_.put("DOS/QBasic.exe", original_);
  ASSERT_NE(image_.mdir("DOS").find("QBasic.exe"), std::string::npos) << image_.mdir("DOS");
  ASSERT_NO_FATAL_FAILURE(run_both("DOC"));
  EXPECT_EQ(image_.mdir("DOS").find("QBasic"), std::string::npos) << image_.mdir("DOS");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SelmaskOnImage,
                         ::testing::Values(fat_test::partitioned_fat16, fat_test::whole_disk_fat32,
                                           fat_test::whole_disk_fat12),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// C: and D: on two partitions of one image, the usual DOS layout: selmask
// patches on C: while D: holds the same image's other file system.
TEST(SelmaskOnTwoPartitions, PatchesOnCWithDOnTheSameImage) {
  fat_test::FatImage image(fat_test::two_partitions);
  const std::string original = make_qbasic(64 * 1024, {100});
  ASSERT_EQ(image.mtools("mmd ::DOS").status, 0);
  image.put("DOS/QBASIC.EXE", original);
  RunResult result = run_selmask(
      {}, {{"DOS_DRIVE_C", image.path().string() + ":1"}, {"DOS_DRIVE_D", image.path().string() + ":2"},
           {"DOS_CWD", "C:\\DOS"}, {"DOS_KEYS", typing("BAS")}},
      image.path().parent_path(), image.path().parent_path() / "log");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(last_key_wait(result.log).text(11, 12, 59).find("successfully updated"), std::string::npos);
  EXPECT_TRUE(image.mtype("DOS/QBASIC.EXE") == patched(original, {100}, "BAS"));
  EXPECT_TRUE(image.mtype("DOS/QBASIC.BAK") == original);
  EXPECT_FSCK_CLEAN(image);
}

}  // namespace

namespace {

// The image is synced where a host file would be, at the work file's
// commit and the replace, never per stream flush: a patch of 4 MiB syncs
// the image as often as one of 128 KiB.
int image_syncs_of_a_patch(size_t size) {
  fat_test::FatImage image(fat_test::whole_disk_fat16);
  EXPECT_EQ(image.mtools("mmd ::DOS").status, 0);
  image.put("DOS/QBASIC.EXE", make_qbasic(size, {100}));
  const fs::path trace = image.path().parent_path() / "trace";
  test_support::ProgramRun run = test_support::run_program(
      {"/usr/bin/strace", "-f", "-y", "-o", trace.string(), "-e", "trace=fsync,fdatasync,sync_file_range",
       SELMASK_EXE},
      {{"DOS_DRIVE_C", image.path().string()}, {"DOS_CWD", "C:\\DOS"}, {"DOS_SCREEN", "headless"},
       {"DOS_KEYS", "x{Ctrl-X}DOC{Enter}{Until:successfully}x"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
      image.path().parent_path(), image.path().parent_path() / "strace-run");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string calls = read_file(trace);
  int syncs = 0;
  for (size_t at = calls.find("disk.img>"); at != std::string::npos; at = calls.find("disk.img>", at + 1))
    ++syncs;
  return syncs;
}

TEST(SelmaskOnImageSyncs, DoNotGrowWithTheFile) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  const int small = image_syncs_of_a_patch(128 * 1024);
  const int large = image_syncs_of_a_patch(4 * 1024 * 1024);
  EXPECT_GT(small, 0);
  EXPECT_EQ(small, large);
}

}  // namespace
