// The installer on every host with A: a copy of the build's floppy image
// of the installation disk and C: a floppy image holding an AUTOEXEC.BAT
// (laid out by the layer's own writer), against the same installation
// from a folder of the image's files onto a folder: the installed files,
// the new AUTOEXEC.BAT and its backup are the folder run's, the total bar
// ends full (the manifest counts what the image holds), and the
// installation disk is not written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/files.h"
#include "support/floppy_image.h"
#include "support/run_program.h"
#include "support/screen_log.h"

namespace {

namespace fs = std::filesystem;
using test_support::file_on;
using test_support::read_file;
using test_support::write_file;

const char* const disk_files[] = {"INSTALL.EXE", "SELMASK.EXE", "SELMASK.DOC", "INSTALL.NFO"};
const char autoexec[] = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
const char keys[] =
    "{Enter}{Enter}{Until:create it}y{Until:Insert installation disk in drive A}x"
    "{Until:AUTOEXEC.BAT' file?}y{Until:Press any key}x";

std::string utf8(const fs::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

class InstallOnFloppyImages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!INSTALL_DISK_IMAGE_BUILT) GTEST_SKIP() << "sanitized programs do not fit a floppy: no image is built";
    fs::copy_file(test_support::utf8_path(BUILD_DIR) / "install-disk.img", floppy_);
    // The image's files serve the folder run and are the program both
    // runs start.
    for (const char* name : disk_files) write_file(scratch_ / "A" / name, file_on(floppy_, name));
    fs::permissions(scratch_ / "A/INSTALL.EXE", fs::perms::owner_exec, fs::perm_options::add);
    write_file(scratch_ / "C/AUTOEXEC.BAT", autoexec);
    ASSERT_TRUE(test_support::make_floppy(hard_disk_, {{"AUTOEXEC.BAT", autoexec}}));
  }

  test_support::ProgramRun install(const fs::path& drive_a, const fs::path& drive_c) {
    return test_support::run_program({utf8(scratch_ / "A/INSTALL.EXE")},
                                     {{"DOS_SCREEN", "headless"},
                                      {"DOS_SCREEN_LOG", utf8(scratch_ / "screen.log")},
                                      {"DOS_SCREEN_LOG_FRAMES", "1"},
                                      {"DOS_KEYS", keys},
                                      {"DOS_DRIVE_A", utf8(drive_a)},
                                      {"DOS_DRIVE_C", utf8(drive_c)},
                                      {"DOS_CWD", "A:\\"},
                                      {"DOS_PATH", "C:\\DOS"}},
                                     scratch_.root(), scratch_ / "run", std::chrono::seconds(60));
  }

  test_support::ScratchDir scratch_{"install_floppy_"};
  const fs::path floppy_ = scratch_ / "install.img";
  const fs::path hard_disk_ = scratch_ / "c.img";
};

TEST_F(InstallOnFloppyImages, InstallsAsFromAndOntoFolders) {
  test_support::ProgramRun folder = install(scratch_ / "A", scratch_ / "C");
  ASSERT_EQ(folder.status, 0) << folder.err;
  const std::string floppy_before = read_file(floppy_);
  test_support::ProgramRun image = install(floppy_, hard_disk_);
  ASSERT_EQ(image.status, 0) << image.err;
  for (const char* name : {"KESTOR\\SELMASK.EXE", "KESTOR\\SELMASK.DOC", "AUTOEXEC.BAT", "AUTOEXEC.001"}) {
    std::string host_name = name;
    std::replace(host_name.begin(), host_name.end(), '\\', '/');
    ASSERT_TRUE(fs::exists(scratch_ / "C" / host_name)) << name;
    EXPECT_TRUE(file_on(hard_disk_, name) == read_file(scratch_ / "C" / host_name)) << name;
  }
  EXPECT_EQ(file_on(hard_disk_, "AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n");
  EXPECT_EQ(file_on(hard_disk_, "AUTOEXEC.001"), autoexec);
  EXPECT_TRUE(test_support::total_bar_is_full(read_file(scratch_ / "screen.log")));
  EXPECT_TRUE(read_file(floppy_) == floppy_before) << "the installation disk was written";
}

}  // namespace
