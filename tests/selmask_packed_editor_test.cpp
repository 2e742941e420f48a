// Runs of selmask on an editor file compressed with PKLITE: where the
// packed file holds no "TXT", the unpacked program is patched and becomes
// QBASIC.EXE, QBASIC.BAK keeps the packed file byte for byte, and later
// runs unpack it again; where it holds one, the packed file is patched as
// it stands; where it cannot be unpacked, nothing changes. The packed
// files come from the test writer; the real editor builds are used when
// SELMASK_EDITOR_BUILDS names the folder that holds them (one subfolder
// per build with its QBASIC.EXE).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selmask_harness.h"
#include "support/editor_builds.h"
#include "support/packed_editor.h"
#include "support/packed_program.h"
#include "support/pklite_writer.h"

namespace {

using namespace selmask_test;
using test_support::unpacked_of;
using test_support::with_mask;

std::string text_of(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string packed_fixture(const test_support::PackOptions& options) {
  test_support::PackStats stats;
  return text_of(test_support::pklite_pack(test_support::fixture_program(), options, &stats));
}

class PackedEditor : public ::testing::Test {
 protected:
  RunResult run(const std::string& mask) {
    std::map<std::string, std::string> env = {
        {"DOS_DRIVE_C", (scratch_ / "C").string()},
        {"DOS_PATH", "C:\\DOS"},
        {"DOS_KEYS", "{Enter}{Ctrl-X}" + mask + "{Enter}{Until:Press any key}x"},
    };
    return run_selmask({}, env, scratch_ / "C", scratch_ / "log");
  }
  void expect_updated(const RunResult& result) {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(box_lines(last_key_wait(result.log), 1),
              std::vector<std::string>{"'QBASIC.EXE' successfully updated."});
    EXPECT_FALSE(fs::exists(mod_));
  }

  ScratchDir scratch_;
  const fs::path exe_ = scratch_ / "C/DOS/QBASIC.EXE";
  const fs::path bak_ = scratch_ / "C/DOS/QBASIC.BAK";
  const fs::path mod_ = scratch_ / "C/QBASIC.MOD";
};

TEST_F(PackedEditor, MaskOnlyInTheCompressedDataIsPatchedInTheUnpackedProgram) {
  const std::string program = text_of(test_support::fixture_program());
  for (bool large : {true, false}) {
    SCOPED_TRACE(large ? "large" : "small, extra compression");
    test_support::PackOptions options;
    options.large = large;
    options.extra = !large;
    const std::string packed = packed_fixture(options);
    ASSERT_EQ(packed.find("TXT"), std::string::npos) << "the fixture must hide its mask";
    fs::remove(bak_);
    write_file(exe_, packed);

    expect_updated(run("DOC"));
    EXPECT_TRUE(read_file(exe_) == with_mask(program, "DOC"));
    EXPECT_TRUE(read_file(bak_) == packed);

    // A later run unpacks QBASIC.BAK again.
    expect_updated(run("ab"));
    EXPECT_TRUE(read_file(exe_) == with_mask(program, std::string("ab\0", 3)));
    EXPECT_TRUE(read_file(bak_) == packed);
  }
}

TEST_F(PackedEditor, PackedFileThatHoldsTheMaskIsPatchedAsItStands) {
  // Without the mask's bytes before it, "TXT" is stored as literals.
  std::vector<uint8_t> image(300, 0x11);
  test_support::append_text(image, "File Name:*.TXT");
  test_support::PackOptions options;
  test_support::PackStats stats;
  const std::string packed =
      text_of(test_support::pklite_pack(test_support::make_mz_program(image, {}), options, &stats));
  ASSERT_NE(packed.find("TXT"), std::string::npos);
  write_file(exe_, packed);
  expect_updated(run("DOC"));
  EXPECT_TRUE(read_file(exe_) == with_mask(packed, "DOC"));
  EXPECT_TRUE(read_file(bak_) == packed);
}

TEST_F(PackedEditor, FileWithNoMaskPackedOrNotChangesNothing) {
  test_support::PackOptions options;
  std::string packed = packed_fixture(options);
  test_support::PackStats stats;
  const std::string no_mask = text_of(test_support::pklite_pack(
      test_support::make_mz_program(std::vector<uint8_t>(3000, 0x41), {}), options, &stats));
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"cut short", packed.substr(0, packed.size() / 2)},
      {"unknown version",
       packed.substr(0, 0x1C) + std::string("\x09\x21", 2) + packed.substr(0x1E)},
      {"no mask in the unpacked program either", no_mask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(exe_, c.file);
    RunResult result = run("DOC");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(box_lines(last_key_wait(result.log), 1),
              std::vector<std::string>{"Not origional version of 'QBASIC.EXE'"});
    EXPECT_TRUE(read_file(exe_) == c.file);
    EXPECT_FALSE(fs::exists(bak_));
    EXPECT_FALSE(fs::exists(mod_));
  }
}

// The real builds: each is patched, the packed file as it stands where it
// holds "TXT", else its unpacked program; QBASIC.BAK is the build itself.
TEST_F(PackedEditor, RealEditorBuildsArePatched) {
  const auto builds = test_support::editor_builds();
  if (builds.empty()) GTEST_SKIP() << "SELMASK_EDITOR_BUILDS names no folder of editor builds";
  for (const auto& build : builds) {
    SCOPED_TRACE(build.name);
    const std::string original = read_file(build.exe);
    fs::remove(bak_);
    write_file(exe_, original);
    expect_updated(run("DOC"));
    const bool holds_mask = original.find("TXT") != std::string::npos;
    const std::string unpacked = holds_mask ? "" : unpacked_of(original);
    const std::string expected = with_mask(holds_mask ? original : unpacked, "DOC");
    EXPECT_TRUE(read_file(exe_) == expected);
    EXPECT_TRUE(read_file(bak_) == original);
    if (build.name == "portuguese") {
      // The build that was refused: its mask is in the unpacked program.
      ASSERT_FALSE(holds_mask);
      size_t mask_at = unpacked.find("*.TXT");
      ASSERT_NE(mask_at, std::string::npos);
      EXPECT_EQ(read_file(exe_).substr(mask_at, 5), "*.DOC");
    }
  }
}

}  // namespace
