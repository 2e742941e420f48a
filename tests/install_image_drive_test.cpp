// The installer from the build's floppy image as A: onto a hard-disk image
// as C: that holds an AUTOEXEC.BAT (a partitioned FAT16 disk, and a 2 MiB
// FAT12 one that holds the files a few times over but not a manifest
// that counts more than the image holds), against the same installation
// from a folder holding the floppy's files onto a folder: the installed
// files, the new AUTOEXEC.BAT and its backup, read back with mtools, are
// the folder run's and the image's; the total bar ends full; both volumes
// stay clean and the floppy image is not changed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform_fat_fixture.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/screen_log.h"

namespace {

namespace fs = std::filesystem;
using fat_test::FatImage;
using test_support::read_file;
using test_support::write_file;

const std::string floppy_copy = "cp '" BUILD_DIR "/install-disk.img' disk.img";
const fat_test::ImageKind install_floppy{"install_floppy", fat::FatType::fat12, floppy_copy.c_str(), 0, 0};

const fat_test::ImageKind small_fat12{"fat12_2mib", fat::FatType::fat12, "mkfs.fat -F 12 -C disk.img 2048", 0, 0};
const fat_test::ImageKind targets[] = {fat_test::partitioned_fat16, small_fat12};

const char autoexec[] = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
const char keys[] =
    "{Enter}{Enter}{Until:create it}y{Until:Insert installation disk in drive A}x"
    "{Until:AUTOEXEC.BAT' file?}y{Until:Press any key}x";

class InstallOnImages : public ::testing::TestWithParam<fat_test::ImageKind> {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(BUILD_DIR) / "install-disk.img"))
      GTEST_SKIP() << "the install_disk_image target has not been built";
    floppy_ = std::make_unique<FatImage>(install_floppy);
    // The floppy's own (stripped) files serve the folder run and are the
    // programs both runs start.
    fs::create_directories(scratch_ / "A");
    ASSERT_EQ(floppy_->sh("mcopy -i disk.img '::*' '" + (scratch_ / "A").string() + "'").status, 0);
    fs::permissions(scratch_ / "A/INSTALL.EXE", fs::perms::owner_exec, fs::perm_options::add);
    write_file(scratch_ / "C/AUTOEXEC.BAT", autoexec);
    write_file(scratch_ / "autoexec.bat", autoexec);
    ASSERT_EQ(hard_disk_.mtools("mcopy '" + (scratch_ / "autoexec.bat").string() + "' ::AUTOEXEC.BAT").status, 0);
  }

  test_support::ProgramRun install(const std::string& drive_a, const std::string& drive_c) {
    return test_support::run_program({(scratch_ / "A/INSTALL.EXE").string()},
                                     {{"DOS_SCREEN", "headless"},
                                      {"DOS_SCREEN_LOG", (scratch_ / "screen.log").string()},
                                      {"DOS_SCREEN_LOG_FRAMES", "1"},
                                      {"DOS_KEYS", keys},
                                      {"DOS_DRIVE_A", drive_a},
                                      {"DOS_DRIVE_C", drive_c},
                                      {"DOS_CWD", "A:\\"},
                                      {"DOS_PATH", "C:\\DOS"}},
                                     scratch_.root(), scratch_ / "run", std::chrono::seconds(60));
  }

  test_support::ScratchDir scratch_{"install_image_"};
  std::unique_ptr<FatImage> floppy_;  // a copy of the build's image
  FatImage hard_disk_{GetParam()};
};

TEST_P(InstallOnImages, InstallsAsFromAndOntoFolders) {
  if (IsSkipped()) return;
  test_support::ProgramRun folder = install((scratch_ / "A").string(), (scratch_ / "C").string());
  ASSERT_EQ(folder.status, 0) << folder.err;
  const std::string floppy_before = floppy_->bytes();
  test_support::ProgramRun image = install(floppy_->path().string(), hard_disk_.path().string());
  ASSERT_EQ(image.status, 0) << image.err;

  for (const char* name : {"KESTOR/SELMASK.EXE", "KESTOR/SELMASK.DOC", "AUTOEXEC.BAT", "AUTOEXEC.001"}) {
    ASSERT_TRUE(fs::exists(scratch_ / "C" / name)) << name;
    EXPECT_TRUE(hard_disk_.mtype(name) == read_file(scratch_ / "C" / name)) << name;
  }
  EXPECT_EQ(hard_disk_.mtype("AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n");
  EXPECT_EQ(hard_disk_.mtype("AUTOEXEC.001"), autoexec);
  for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"})
    EXPECT_TRUE(hard_disk_.mtype(std::string("KESTOR/") + name) == floppy_->mtype(name)) << name;
  EXPECT_TRUE(test_support::total_bar_is_full(read_file(scratch_ / "screen.log")));
  EXPECT_FSCK_CLEAN(hard_disk_);
  EXPECT_FSCK_CLEAN(*floppy_);
  EXPECT_TRUE(floppy_->bytes() == floppy_before) << "the installation disk was written";
}

INSTANTIATE_TEST_SUITE_P(Targets, InstallOnImages, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
