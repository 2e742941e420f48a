// The installer's work file C:\AUTOEXEC.TMP when a link is left under its
// name: the link goes, the file it pointed at is never written, and the
// new C:\AUTOEXEC.BAT is a file of its own.
#include <gtest/gtest.h>

#include "install_engine_fixture.h"

using namespace install_engine;

namespace {

class AutoexecWorkFile : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  }
};

TEST_F(AutoexecWorkFile, LinkUnderTheWorkFilesNameIsRemovedNotFollowed) {
  const fs::path outside = root_ / "outside.txt";
  write_file(outside, "not a start-up file");
  write_file(drive_c_ / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  fs::create_symlink(outside, drive_c_ / "AUTOEXEC.TMP");
  EXPECT_EQ(run("", [] { update_autoexec(); }), 124);
  EXPECT_TRUE(screen_has("The 'AUTOEXEC.BAT' file was sucessfully updated."));
  EXPECT_EQ(read_file(outside), "not a start-up file");
  EXPECT_FALSE(fs::is_symlink(drive_c_ / "AUTOEXEC.BAT"));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"),
            "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(drive_c_ / "AUTOEXEC.TMP")));
}

}  // namespace
