// The C:\AUTOEXEC.BAT that the installer writes, run by DOSBox's shell
// (CALL, then the environment written to a file): the PATH it leaves holds
// the installed directory, and the old PATH after it. For a new one-line
// file and for rewrites of files with PATH lines, on a folder and on a
// partitioned FAT16 hard-disk image.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "platform_fat_fixture.h"
#include "support/dosbox.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::DosboxDrive;
using test_support::read_file;
using test_support::write_file;

const fs::path install_disk = fs::path(BUILD_DIR) / "install-disk";

struct AutoexecCase {
  const char* name;
  const char* old_file;  // nullptr: no C:\AUTOEXEC.BAT before
  const char* path;      // the PATH once DOSBox has run the new one
};

void PrintTo(const AutoexecCase& c, std::ostream* out) { *out << c.name; }

const AutoexecCase autoexec_cases[] = {
    {"new_file", nullptr, "C:\\KESTOR"},
    {"one_path_line", "@ECHO OFF\r\nPATH C:\\DOS\r\n", "C:\\KESTOR;C:\\DOS"},
    // The new line goes after the first run of PATH lines; a later PATH
    // line adds to it.
    {"path_lines_apart",
     "@ECHO OFF\r\nPROMPT $P$G\r\n@SET PATH=C:\\DOS\r\nPATH %PATH%;C:\\UTIL\r\n"
     "SET TEMP=C:\\TEMP\r\nPATH %PATH%;C:\\WIN\r\n",
     "C:\\KESTOR;C:\\DOS;C:\\UTIL;C:\\WIN"},
};

// The value of PATH in the output of SET.
std::string path_in(const std::string& environment) {
  std::istringstream in(environment);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("PATH=", 0) == 0) return line.substr(5);
  }
  return "<no PATH in \"" + environment + "\">";
}

class AutoexecInDosbox : public ::testing::TestWithParam<std::tuple<DosboxDrive::Kind, AutoexecCase>> {
 protected:
  void SetUp() override {
    if (!test_support::dosbox_installed()) GTEST_SKIP() << test_support::dosbox_missing;
    ASSERT_TRUE(fs::exists(install_disk / "SELMASK.EXE")) << "the install_disk target has not been built";
    const char* old_file = std::get<1>(GetParam()).old_file;
    if (std::get<0>(GetParam()) == DosboxDrive::folder) {
      drive_ = {'C', DosboxDrive::folder, scratch_.dir("C")};
      if (old_file) write_file(drive_.host / "AUTOEXEC.BAT", old_file);
    } else {
      hard_disk_ = std::make_unique<fat_test::FatImage>(fat_test::partitioned_fat16);
      drive_ = {'C', DosboxDrive::hard_disk, hard_disk_->path()};
      if (old_file) hard_disk_->put("AUTOEXEC.BAT", old_file);
    }
  }

  // The installer from the build's installation disk (drive D:, the
  // current one) into C:\KESTOR, with the PATH added.
  test_support::ProgramRun install() {
    return test_support::run_program(
        {(install_disk / "INSTALL.EXE").string()},
        {{"DOS_SCREEN", "headless"},
         {"DOS_SCREEN_LOG", (scratch_ / "screen.log").string()},
         {"DOS_KEYS", "{Enter}{Enter}{Enter}{Until:create it}y{Until:AUTOEXEC.BAT' file?}y{Until:Press any key}x"},
         {"DOS_DRIVE_C", drive_.host.string()},
         {"DOS_DRIVE_D", install_disk.string()},
         {"DOS_PATH", "C:\\DOS"}},
        install_disk, scratch_ / "install", std::chrono::seconds(60));
  }

  test_support::ScratchDir scratch_;
  std::unique_ptr<fat_test::FatImage> hard_disk_;
  DosboxDrive drive_{};
};

TEST_P(AutoexecInDosbox, LeavesTheInstalledDirectoryOnThePath) {
  test_support::ProgramRun installed = install();
  ASSERT_EQ(installed.status, 0) << installed.err;
  ASSERT_NE(read_file(scratch_ / "screen.log").find("The 'AUTOEXEC.BAT' file was sucessfully"), std::string::npos);

  test_support::DosboxRun run =
      test_support::run_in_dosbox({drive_}, {"CALL C:\\AUTOEXEC.BAT", "SET > Y:\\ENV.TXT"}, scratch_ / "dosbox");
  ASSERT_TRUE(run.ran()) << run.failure;
  EXPECT_EQ(path_in(read_file(run.output_drive / "ENV.TXT")), std::get<1>(GetParam()).path)
      << test_support::dosbox_file(drive_, "AUTOEXEC.BAT");
}

INSTANTIATE_TEST_SUITE_P(
    Drives, AutoexecInDosbox,
    ::testing::Combine(::testing::Values(DosboxDrive::folder, DosboxDrive::hard_disk),
                       ::testing::ValuesIn(autoexec_cases)),
    [](const auto& info) {
      return std::string(test_support::kind_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
