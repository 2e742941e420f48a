// The DOS services on an image drive, on every host: a floppy image laid
// out by the layer's own writer as C:, with files written and read back in
// binary and text mode, a work file put in place, names, directories, the
// current directory, the path search and free space served from its FAT;
// an image that another open holds is refused as the drive's setting; a
// read-only image file is a write-protected drive.
#include <gtest/gtest.h>

#include <string>

#include "dos.h"
#include "dos_settings.h"
#include "support/floppy_image.h"
#include "support/image_drive_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::file_on;

class ImageFloppy : public ImageDriveFixture {
 protected:
  void SetUp() override {
    ImageDriveFixture::SetUp();
    ASSERT_TRUE(test_support::make_floppy(
        image_, {{"DOS\\QBASIC.EXE", "MZ qbasic"}, {"README.TXT", "read me\r\n"}, {"OLD.TXT", "old"}}));
  }
  // C: on the image, DOS_CWD naming the current directory.
  void use(const char* cwd) { use_image(image_name(), cwd); }
  std::string image_name() const {
    std::u8string name = image_.u8string();
    return std::string(name.begin(), name.end());
  }

  test_support::ScratchDir scratch_{"image-floppy-"};
  const fs::path image_ = scratch_ / "floppy.img";
};

// Bytes that differ from cluster to cluster, so one read from the wrong
// place shows.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

TEST_F(ImageFloppy, FilesWrittenAndReadBack) {
  const std::string big = pattern(100000);
  ASSERT_NO_FATAL_FAILURE(use("C:\\DOS"));
  ASSERT_EQ(dos::settings_error(), "");
  EXPECT_TRUE(write_all("BIG.BIN", "wb", big));
  EXPECT_TRUE(write_all("\\NOTES.TXT", "w", "a\nb\n"));
  EXPECT_TRUE(write_all("C:/notes.txt", "a", "c\n"));
  EXPECT_TRUE(write_all("\\README.TXT", "wb", "short"));  // "w" empties what was there
  EXPECT_TRUE(read_all("C:\\DOS\\BIG.BIN", "rb") == big);
  EXPECT_EQ(read_all("\\NOTES.TXT", "r"), "a\nb\nc\n");
  EXPECT_EQ(read_all("\\NOTES.TXT", "rb"), "a\r\nb\r\nc\r\n");
  DosFile* open = dos_fopen("BIG.BIN", "rb");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(dos_filelength(open), 100000);
  dos_fclose(open);
  EXPECT_EQ(dos_fopen("C:\\DOS", "rb"), nullptr) << "a directory is no file";
  EXPECT_EQ(dos_fopen("MISSING.TXT", "rb"), nullptr);
  EXPECT_EQ(dos_fopen("LONGNAME.TEXT", "wb"), nullptr) << "new names are 8.3";
  release();
  EXPECT_TRUE(file_on(image_, "DOS\\BIG.BIN") == big);
  EXPECT_EQ(file_on(image_, "NOTES.TXT"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(file_on(image_, "README.TXT"), "short");
}

// A work file takes the target's name in one step and stays usable.
TEST_F(ImageFloppy, AWorkFileReplacesTheTarget) {
  ASSERT_NO_FATAL_FAILURE(use("C:\\DOS"));
  DosFile* work = dos_create_work_file("C:\\DOS\\QBASIC.$$$", "wb");
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(dos_fwrite("patched", 1, 7, work), 7u);
  EXPECT_EQ(dos_fcommit(work), 0);
  EXPECT_EQ(dos_replace(work, "Z:\\QBASIC.EXE"), -1) << "within one drive only";
  EXPECT_EQ(dos_replace(work, "QBASIC.EXE"), 0);
  EXPECT_EQ(dos_fclose(work), 0);
  EXPECT_FALSE(dos_exists("QBASIC.$$$"));
  EXPECT_EQ(read_all("QBASIC.EXE", "rb"), "patched");
  release();
  EXPECT_EQ(file_on(image_, "DOS\\QBASIC.EXE"), "patched");
  EXPECT_EQ(file_on(image_, "DOS\\QBASIC.$$$"), "<file not found>");
}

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

// A partition suffix names the image file before it ("floppy.img:1"),
// also where the host reads a colon in a name otherwise.
TEST_F(ImageFloppy, APartitionOfAnImageWithoutATableIsABadSetting) {
  struct Case {
    const char* suffix;
    const char* reason;
  } cases[] = {{":1", "no partition table"}, {":7", "a partition is named by a number from 1 to 4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    map_drive_to('C', image_name() + c.suffix);
    dos_reset();
    const std::string error = dos::settings_error();
    EXPECT_EQ(error.rfind("DOS_DRIVE_C names " + image_name() + c.suffix, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Reads go on; every change fails and the image keeps its bytes.
TEST_F(ImageFloppy, AReadOnlyImageFileIsAWriteProtectedDrive) {
  const std::string before = test_support::read_file(image_);
  test_support::ReadOnlyFile read_only(scratch_, image_);
  if (!read_only.ok()) GTEST_SKIP() << "no read-only file here";
  ASSERT_NO_FATAL_FAILURE(use("C:\\"));
  ASSERT_EQ(dos::settings_error(), "");
  EXPECT_EQ(read_all("README.TXT", "rb"), "read me\r\n");
  expect_every_change_refused("README.TXT", "OLD.TXT");
  release();
  EXPECT_TRUE(test_support::read_file(image_) == before);
}

}  // namespace
