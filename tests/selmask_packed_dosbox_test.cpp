// Packed editors patched by selmask, run by DOSBox. The runnable stand-in,
// packed by the test writer with its mask hidden, is unpacked and patched
// by selmask and must then write the new mask: the unpacked program's
// header, relocation table and image are what DOS loads and runs. The real
// editor builds (where SELMASK_EDITOR_BUILDS names them) must run
// "QBASIC /RUN" of a small program that writes a file, both as selmask
// patched them and unpacked and patched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selmask_harness.h"
#include "support/dosbox.h"
#include "support/editor_builds.h"
#include "support/packed_editor.h"
#include "support/pklite_writer.h"

namespace {

using namespace selmask_test;
using test_support::DosboxDrive;
using test_support::unpacked_of;
using test_support::with_mask;

class PackedInDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::dosbox_installed()) GTEST_SKIP() << test_support::dosbox_missing;
  }
  RunResult patch(const std::string& mask) {
    return run_selmask({},
                       {{"DOS_DRIVE_C", drive_.host.string()},
                        {"DOS_CWD", "C:\\DOS"},
                        {"DOS_PATH", "C:\\DOS"},
                        {"DOS_KEYS", "{Enter}{Ctrl-X}" + mask + "{Enter}{Until:Press any key}x"}},
                       scratch_.root(), scratch_ / "log");
  }
  void expect_updated(const RunResult& result) {
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_NE(last_key_wait(result.log).text(11, 12, 59).find("successfully updated"),
              std::string::npos);
  }
  test_support::DosboxRun run(const std::vector<std::string>& lines) {
    return test_support::run_in_dosbox({drive_}, lines, scratch_ / "dosbox");
  }

  test_support::ScratchDir scratch_;
  const DosboxDrive drive_{'C', DosboxDrive::folder, scratch_ / "C"};
  const fs::path exe_ = scratch_ / "C/DOS/QBASIC.EXE";
};

TEST_F(PackedInDosbox, RunnableStandInUnpackedAndPatchedWritesTheNewMask) {
  const std::string stand_in = read_file(RUNNABLE_QBASIC);
  ASSERT_FALSE(stand_in.empty()) << RUNNABLE_QBASIC " has not been built";
  const std::vector<uint8_t> program(stand_in.begin(), stand_in.end());
  // Extra compression, whose literals are stored scrambled, so no "TXT"
  // stands in the packed file; the long relocation table of one variant,
  // the short one of the other.
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "small");
    test_support::PackOptions options;
    options.large = large;
    options.extra = true;
    options.version = large ? 0x10F : 0x105;
    test_support::PackStats stats;
    std::vector<uint8_t> packed_bytes = test_support::pklite_pack(program, options, &stats);
    const std::string packed(packed_bytes.begin(), packed_bytes.end());
    ASSERT_EQ(packed.find("TXT"), std::string::npos);
    fs::remove(scratch_ / "C/DOS/QBASIC.BAK");
    ASSERT_TRUE(write_file(exe_, packed));
    expect_updated(patch("BAS"));
    EXPECT_TRUE(read_file(scratch_ / "C/DOS/QBASIC.BAK") == packed);

    test_support::DosboxRun ran = run({"C:", "CD \\DOS", "QBASIC.EXE MASK.OUT"});
    ASSERT_TRUE(ran.ran()) << ran.failure;
    EXPECT_EQ(ran.status, 0);
    // What a wrong load writes can be long: its start tells enough.
    EXPECT_EQ(test_support::dosbox_file(drive_, "DOS\\MASK.OUT").substr(0, 16), "*.BAS");
  }
}

// A BASIC program that writes a file and leaves the editor.
const char bas_program[] =
    "OPEN \"C:\\RAN.TXT\" FOR OUTPUT AS #1\r\nPRINT #1, \"RAN\"\r\nCLOSE #1\r\nSYSTEM\r\n";

TEST_F(PackedInDosbox, RealEditorBuildsRunTheirBasicProgram) {
  const auto builds = test_support::editor_builds();
  if (builds.empty()) GTEST_SKIP() << "SELMASK_EDITOR_BUILDS names no folder of editor builds";
  for (const auto& build : builds) {
    const std::string original = read_file(build.exe);
    // As selmask patched it (the packed file itself where it holds the
    // mask), and its program unpacked and patched.
    for (bool unpacked : {false, true}) {
      SCOPED_TRACE(build.name + (unpacked ? ", unpacked" : ", as selmask patched it"));
      fs::remove(scratch_ / "C/DOS/QBASIC.BAK");
      ASSERT_TRUE(write_file(exe_, original));
      expect_updated(patch("BAS"));
      if (unpacked) {
        ASSERT_TRUE(write_file(exe_, with_mask(unpacked_of(original), "BAS")));
      }
      ASSERT_TRUE(write_file(scratch_ / "C/T.BAS", bas_program));
      fs::remove(scratch_ / "C/RAN.TXT");

      test_support::DosboxRun ran = run({"C:", "CD \\", "DOS\\QBASIC.EXE /RUN T.BAS"});
      ASSERT_TRUE(ran.ran()) << ran.failure;
      EXPECT_EQ(test_support::dosbox_file(drive_, "RAN.TXT").substr(0, 16), "RAN\r\n");
    }
  }
}

}  // namespace
