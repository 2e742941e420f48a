// The DOSBox harness itself: the exit status of the last line comes back,
// and each way DOSBox fails is a failure of the run with its reason, never
// a pass: a drive it cannot mount, a program that hangs, a batch that ends
// before its last line.
#include <gtest/gtest.h>

#include <string>

#include "support/dosbox.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::DosboxDrive;
using test_support::DosboxRun;
using test_support::run_in_dosbox;
using test_support::ScratchDir;
using test_support::write_file;

// A COM program that ends at once with the status: mov ax, 4Cxxh; int 21h.
std::string exit_program(int status) {
  return std::string{'\xB8', static_cast<char>(status), '\x4C', '\xCD', '\x21'};
}

class DosboxHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::dosbox_installed()) GTEST_SKIP() << test_support::dosbox_missing;
  }
  ScratchDir scratch_;
  const DosboxDrive folder_{'C', DosboxDrive::folder, scratch_.dir("C")};
};

TEST_F(DosboxHarness, GivesTheExitStatusOfTheLastLine) {
  for (int status : {0, 1, 255}) {
    SCOPED_TRACE("status " + std::to_string(status));
    write_file(folder_.host / "END.COM", exit_program(status));
    // A line that fails before it: only the last one counts.
    DosboxRun run = run_in_dosbox({folder_}, {"C:", "NOSUCH.EXE", "END.COM"}, scratch_ / "dosbox");
    ASSERT_TRUE(run.ran()) << run.failure;
    EXPECT_EQ(run.status, status);
  }
}

TEST_F(DosboxHarness, WritesOnTheOutputDriveAndTheFolder) {
  DosboxRun run = run_in_dosbox({folder_}, {"ECHO ONE> Y:\\ONE.TXT", "ECHO TWO> C:\\TWO.TXT"}, scratch_ / "dosbox");
  ASSERT_TRUE(run.ran()) << run.failure;
  EXPECT_EQ(test_support::read_file(run.output_drive / "ONE.TXT"), "ONE\r\n");
  EXPECT_EQ(test_support::dosbox_file(folder_, "TWO.TXT"), "TWO\r\n");
}

TEST_F(DosboxHarness, DriveThatCannotBeMountedFailsTheRun) {
  // A blank disk of one cylinder, never partitioned nor formatted.
  const fs::path image = scratch_ / "blank.img";
  write_file(image, std::string(512 * 63 * 16, '\0'));
  DosboxRun run = run_in_dosbox({folder_, {'D', DosboxDrive::hard_disk, image}}, {"ECHO ON"}, scratch_ / "dosbox");
  EXPECT_FALSE(run.ran());
  EXPECT_NE(run.failure.find("did not mount drive D:"), std::string::npos) << run.failure;
  EXPECT_NE(run.failure.find("Can't create drive from file."), std::string::npos) << run.failure;
  EXPECT_EQ(run.failure.find("drive C:"), std::string::npos) << run.failure;
}

TEST_F(DosboxHarness, ProgramThatHangsIsKilledAtTheLimit) {
  write_file(folder_.host / "HANG.COM", std::string{'\xEB', '\xFE'});  // jmp $
  DosboxRun run = run_in_dosbox({folder_}, {"C:\\HANG.COM"}, scratch_ / "dosbox", std::chrono::seconds(5));
  EXPECT_FALSE(run.ran());
  EXPECT_NE(run.failure.find("did not end within 5 s"), std::string::npos) << run.failure;
}

TEST_F(DosboxHarness, BatchThatEndsEarlyFailsTheRun) {
  // A run that ended well in the same place first: what it left is not
  // taken for the second run's.
  ASSERT_TRUE(run_in_dosbox({folder_}, {"ECHO ON"}, scratch_ / "dosbox").ran());
  // EXIT in the batch ends DOSBox's shell, and DOSBox with it.
  DosboxRun run = run_in_dosbox({folder_}, {"EXIT", "ECHO ON"}, scratch_ / "dosbox");
  EXPECT_FALSE(run.ran());
  EXPECT_NE(run.failure.find("did not run the lines to their end"), std::string::npos) << run.failure;
}

}  // namespace
