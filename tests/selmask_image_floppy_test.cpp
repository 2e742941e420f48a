// selmask with C: on a floppy image laid out by the layer's own writer, on
// every host: an image that another program holds (here the test, a
// process of its own) is refused at start with the setting named and
// status 1, the image untouched.
#include <gtest/gtest.h>

#include <string>

#include "selmask_harness.h"
#include "support/floppy_image.h"

namespace {

using namespace selmask_test;

std::string utf8(const fs::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

const char keys[] = "{Enter}{Ctrl-X}DOC{Enter}{Until:Press any key}x";

TEST(SelmaskOnAFloppyImage, AnImageAnotherProgramHoldsIsRefused) {
  ScratchDir scratch;
  const fs::path image = scratch / "floppy.img";
  ASSERT_TRUE(test_support::make_floppy(image, {{"DOS\\QBASIC.EXE", make_qbasic(4096, {100})}}));
  const std::string before = read_file(image);
  std::string reason;
  auto held = test_support::open_volume(image, &reason);
  ASSERT_NE(held, nullptr) << reason;
  RunResult result = run_selmask({}, {{"DOS_DRIVE_C", utf8(image)}, {"DOS_CWD", "C:\\DOS"}, {"DOS_KEYS", keys}},
                                 scratch.root(), scratch / "log");
  held.reset();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("DOS_DRIVE_C"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the image is in use by another program (it is locked)"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(read_file(image) == before);
}

}  // namespace
