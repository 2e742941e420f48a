// The DOS services on an image drive, on every host: a floppy image laid
// out by the layer's own writer as C:, with names, directories, the
// current directory, the path search and free space served from its FAT;
// an image that another open holds is refused as the drive's setting; a
// read-only image file is a write-protected drive.
#include <gtest/gtest.h>

#include <string>

#include "dos.h"
#include "dos_settings.h"
#include "platform_dos_fixture.h"
#include "support/floppy_image.h"

namespace {

namespace fs = std::filesystem;
using test_support::file_on;

class ImageFloppy : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    ASSERT_TRUE(test_support::make_floppy(
        image_, {{"DOS\\QBASIC.EXE", "MZ qbasic"}, {"README.TXT", "read me\r\n"}, {"OLD.TXT", "old"}}));
  }
  // C: on the image, DOS_CWD naming the current directory.
  void use(const char* cwd) {
    map_drive_to('C', image_name());
    setenv("DOS_CWD", cwd, 1);
    dos_reset();
  }
  // The image's lock goes, so that it may be read back.
  void release() {
    unsetenv("DOS_DRIVE_C");
    unsetenv("DOS_CWD");
    dos_reset();
  }
  std::string image_name() const {
    std::u8string name = image_.u8string();
    return std::string(name.begin(), name.end());
  }

  test_support::ScratchDir scratch_{"image-floppy-"};
  const fs::path image_ = scratch_ / "floppy.img";
};

TEST_F(ImageFloppy, NamesDirectoriesAndTheCurrentDirectory) {
  ASSERT_NO_FATAL_FAILURE(use("c:\\dos"));
  ASSERT_EQ(dos::settings_error(), "");
  char text[80];
  ASSERT_EQ(dos_getcwd(text, sizeof text), 0);
  EXPECT_STREQ(text, "C:\\DOS");
  EXPECT_EQ(dos_get_drive(), 2);
  EXPECT_TRUE(dos_exists("qbasic.exe"));
  EXPECT_TRUE(dos_exists("C:\\README.TXT"));
  EXPECT_FALSE(dos_exists("EDIT.COM"));
  setenv("DOS_PATH", "C:\\NOWHERE;C:\\DOS", 1);
  dos_reset();
  ASSERT_EQ(dos_search_path("QBASIC.EXE", text, sizeof text), 1);
  EXPECT_STREQ(text, "C:\\DOS\\QBASIC.EXE");
  EXPECT_EQ(dos_mkdir("C:\\NEW"), 0);
  EXPECT_EQ(dos_mkdir("C:\\NEW"), -1) << "it exists";
  EXPECT_EQ(dos_rename("\\README.TXT", "C:\\NEW\\READ.ME"), 0);
  EXPECT_EQ(dos_rename("\\OLD.TXT", "C:\\NEW\\READ.ME"), -1) << "never over a file";
  EXPECT_EQ(dos_rename("\\OLD.TXT", "Z:\\OLD.TXT"), -1) << "within one drive only";
  EXPECT_EQ(dos_remove("C:\\OLD.TXT"), 0);
  EXPECT_EQ(dos_remove("C:\\OLD.TXT"), -1);
  EXPECT_EQ(dos_remove("C:\\NEW"), -1) << "a directory is not removed";
  release();
  EXPECT_EQ(file_on(image_, "NEW\\READ.ME"), "read me\r\n");
  EXPECT_EQ(file_on(image_, "README.TXT"), "<file not found>");
  EXPECT_EQ(file_on(image_, "OLD.TXT"), "<file not found>");
}

// A floppy counts in clusters of one sector.
TEST_F(ImageFloppy, FreeSpaceFromTheFat) {
  std::string reason;
  auto volume = test_support::open_volume(image_, &reason);
  ASSERT_NE(volume, nullptr) << reason;
  const fat::SpaceInfo space = volume->free_space();
  volume.reset();
  ASSERT_NO_FATAL_FAILURE(use("C:\\"));
  DosDiskFree free{};
  dos_disk_free(3, &free);
  EXPECT_EQ(free.bytes_per_sector, 512u);
  EXPECT_EQ(free.sectors_per_cluster, 1u);
  EXPECT_EQ(free.total_clusters, 2847u);
  EXPECT_EQ(free.available_clusters, space.free_clusters);
  EXPECT_LT(free.available_clusters, free.total_clusters);
}

TEST_F(ImageFloppy, AnImageHeldByAnotherOpenIsABadSetting) {
  std::string reason;
  auto held = test_support::open_volume(image_, &reason);
  ASSERT_NE(held, nullptr) << reason;
  ASSERT_NO_FATAL_FAILURE(use("C:\\"));
  const std::string error = dos::settings_error();
  EXPECT_EQ(error.rfind("DOS_DRIVE_C names " + image_name(), 0), 0u) << error;
  EXPECT_NE(error.find("the image is in use by another program (it is locked)"), std::string::npos) << error;
  held.reset();
  dos_reset();
  EXPECT_EQ(dos::settings_error(), "");
}

// Reads go on; every change fails and the image keeps its bytes.
TEST_F(ImageFloppy, AReadOnlyImageFileIsAWriteProtectedDrive) {
  const std::string before = test_support::read_file(image_);
  test_support::ReadOnlyFile read_only(scratch_, image_);
  if (!read_only.ok()) GTEST_SKIP() << "no read-only file here";
  ASSERT_NO_FATAL_FAILURE(use("C:\\"));
  ASSERT_EQ(dos::settings_error(), "");
  EXPECT_TRUE(dos_exists("README.TXT"));
  EXPECT_EQ(dos_mkdir("C:\\NEW"), -1);
  EXPECT_EQ(dos_rename("README.TXT", "OTHER.TXT"), -1);
  EXPECT_EQ(dos_remove("OLD.TXT"), -1);
  release();
  EXPECT_TRUE(test_support::read_file(image_) == before);
}

}  // namespace
