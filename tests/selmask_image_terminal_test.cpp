// selmask in a real terminal (a tmux pane) on an image that another
// program changes while selmask waits at its first screen: mcopy (which
// takes no lock) puts a file in, and the patch that follows is refused
// with selmask's write-error box instead of taking that file's clusters.
#include <gtest/gtest.h>

#include <string>

#include "platform_fat_fixture.h"
#include "selmask_harness.h"
#include "tmux_pane.h"

using namespace selmask_test;

namespace {

TEST(SelmaskImageTerminal, AnImageChangedDuringTheRunIsNotWritten) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  fat_test::FatImage image(fat_test::whole_disk_fat16);
  const std::string original = make_qbasic(64 * 1024, {100});
  ASSERT_EQ(image.mtools("mmd ::DOS").status, 0);
  image.put("DOS/QBASIC.EXE", original);
  TmuxPane pane(80, 25);
  pane.start("DOS_DRIVE_C='" + image.path().string() + "' DOS_CWD='C:\\DOS' '" + SELMASK_EXE + "'");
  ASSERT_TRUE(pane.wait_for_text("This program is used to change the file selection mask")) << pane.file("err");
  image.put("NEW.EXE", fat_test::pattern(50000, 4));
  const std::string changed = image.bytes();
  pane.send_keys("Enter");
  ASSERT_TRUE(pane.wait_for_text("Enter New File Extension Mask Value"));
  pane.send_keys("C-x BAS Enter");
  ASSERT_TRUE(pane.wait_for_text("An error occured while outputing updated 'QBASIC.EXE'")) << pane.file("err");
  pane.send_keys("x");
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.status(), 0);
  EXPECT_TRUE(image.bytes() == changed) << "selmask wrote over the other program's change";
  EXPECT_TRUE(image.mtype("NEW.EXE") == fat_test::pattern(50000, 4));
  EXPECT_TRUE(image.mtype("DOS/QBASIC.EXE") == original);
  EXPECT_FSCK_CLEAN(image);
}

}  // namespace
