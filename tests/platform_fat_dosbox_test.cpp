// Entries the volume makes, as a real DOS lists them: DOSBox's DIR shows
// the date the entries carry, which is "00-00-1980" where a new entry's
// creation date is left at zero.
#include <gtest/gtest.h>

#include <string>

#include "support/dosbox.h"
#include "support/files.h"
#include "support/floppy_image.h"

namespace {

using test_support::DosboxDrive;

TEST(FatEntriesInDosbox, NewFilesAndFoldersAreDated) {
  if (!test_support::dosbox_installed()) GTEST_SKIP() << test_support::dosbox_missing;
  test_support::ScratchDir scratch{"fat-dosbox-"};
  const auto image = scratch / "floppy.img";
  ASSERT_TRUE(test_support::make_floppy(image, {{"NEW.TXT", "new"}, {"DIR\\INSIDE.TXT", "in"}}));
  DosboxDrive a{'A', DosboxDrive::floppy, image};
  auto run = test_support::run_in_dosbox({a}, {"DIR A:\\ > Y:\\ROOT.TXT", "DIR A:\\DIR > Y:\\DIR.TXT"},
                                         scratch / "dosbox");
  ASSERT_TRUE(run.ran()) << run.failure;
  const std::string root = test_support::read_file(run.output_drive / "ROOT.TXT");
  const std::string dir = test_support::read_file(run.output_drive / "DIR.TXT");
  ASSERT_NE(root.find("NEW      TXT"), std::string::npos) << root;
  ASSERT_NE(dir.find("INSIDE   TXT"), std::string::npos) << dir;
  EXPECT_EQ(root.find("00-00-1980"), std::string::npos) << root;
  EXPECT_EQ(dir.find("00-00-1980"), std::string::npos) << dir;
}

}  // namespace
