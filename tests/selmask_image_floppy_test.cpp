// selmask with C: on a floppy image laid out by the layer's own writer, on
// every host: it patches as on a folder, and a second run patches from the
// BAK; an image that another program holds (here the test, a process of
// its own) is refused at start with the setting named and status 1, the
// image untouched.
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

std::string typing(const std::string& mask) {
  return "{Enter}{Ctrl-X}" + mask + "{Enter}{Until:Press any key}x";
}
const std::string keys = typing("DOC");

RunResult run_on(const ScratchDir& scratch, const std::string& drive_c, const std::string& mask) {
  return run_selmask({},
                     {{"DOS_DRIVE_C", drive_c}, {"DOS_CWD", "C:\\DOS"}, {"DOS_PATH", "C:\\DOS"},
                      {"DOS_KEYS", typing(mask)}},
                     scratch.root(), scratch / "log");
}

// The DOS directory's names, in their stored order.
std::string names_in_dos(const fs::path& image) {
  std::string reason, names;
  auto volume = test_support::open_volume(image, &reason);
  if (!volume) return "<" + reason + ">";
  std::vector<fat::EntryInfo> entries;
  if (volume->list("DOS", &entries) != fat::Status::ok) return "<no DOS directory>";
  for (const fat::EntryInfo& entry : entries) names += entry.name + ";";
  return names;
}

TEST(SelmaskOnAFloppyImage, PatchesAsOnAFolderAndLaterFromTheBak) {
  const std::vector<size_t> offsets = {100, 2045, 40000, 150000};
  const std::string original = make_qbasic(200 * 1024, offsets);
  ScratchDir scratch;
  const fs::path image = scratch / "floppy.img";
  ASSERT_TRUE(test_support::make_floppy(image, {{"DOS\\QBASIC.EXE", original}}));
  write_file(scratch / "C/DOS/QBASIC.EXE", original);
  for (const std::string mask : {"DOC", "ab"}) {
    SCOPED_TRACE("mask " + mask);
    RunResult folder = run_on(scratch, utf8(scratch / "C"), mask);
    ASSERT_EQ(folder.status, 0) << folder.err;
    RunResult on_image = run_on(scratch, utf8(image), mask);
    ASSERT_EQ(on_image.status, 0) << on_image.err;
    EXPECT_TRUE(test_support::file_on(image, "DOS\\QBASIC.EXE") == read_file(scratch / "C/DOS/QBASIC.EXE"));
    EXPECT_TRUE(test_support::file_on(image, "DOS\\QBASIC.BAK") == original);
    EXPECT_EQ(names_in_dos(image), ".;..;QBASIC.BAK;QBASIC.EXE;") << "no work file stays behind";
  }
  EXPECT_TRUE(test_support::file_on(image, "DOS\\QBASIC.EXE") ==
              patched(original, offsets, std::string("ab\0", 3)));
}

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
