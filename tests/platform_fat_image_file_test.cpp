// The image file under a volume on this host: locked for the whole time it
// is open, so a second open of it, in this process or another, is refused
// with the reason; a file that cannot be written is a write-protected
// volume, shared by readers.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "byte_order.h"
#include "open_image.h"
#include "support/files.h"
#include "support/floppy_image.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

std::string text(const fs::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

class ImageFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test_support::make_floppy(image_, {{"KEEP.TXT", "keep"}})); }

  ScratchDir scratch_{"image-file-"};
  const fs::path image_ = scratch_ / "floppy.img";
};

// Writers lock each other out; readers of a read-only image share it.
TEST_F(ImageFile, ASecondOpenIsRefusedWhileTheFirstHoldsTheLock) {
  struct Case {
    const char* label;
    bool read_only_file;
    bool second_opens;
  } cases[] = {{"writable", false, false}, {"read_only", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<test_support::ReadOnlyFile> read_only;
    if (c.read_only_file) {
      read_only.emplace(scratch_, image_);
      if (!read_only->ok()) GTEST_SKIP() << "no read-only file here";
    }
    std::string reason;
    auto first = fat::open_image_file(text(image_), &reason);
    ASSERT_NE(first, nullptr) << reason;
    EXPECT_EQ(first->read_only(), c.read_only_file);
    auto second = fat::open_image_file(text(image_), &reason);
    if (c.second_opens) {
      EXPECT_NE(second, nullptr) << reason;
    } else {
      EXPECT_EQ(second, nullptr);
      EXPECT_EQ(reason, text(image_) + ": the image is in use by another program (it is locked)");
    }
    second.reset();
    first.reset();
    EXPECT_NE(fat::open_image_file(text(image_), &reason), nullptr) << "the lock went with the file: " << reason;
  }
}

TEST_F(ImageFile, FilesThatCannotBeOpenedAreRefusedWithTheReason) {
  std::string reason;
  EXPECT_EQ(fat::open_image_file(text(scratch_ / "missing.img"), &reason), nullptr);
  EXPECT_EQ(reason, text(scratch_ / "missing.img") + ": No such file or directory");
  EXPECT_EQ(fat::open_image_file(text(scratch_.dir("folder")), &reason), nullptr);
  EXPECT_NE(reason.find("folder: "), std::string::npos) << reason;
}

// The host takes the UTF-8 name whole (on Windows made UTF-16).
TEST_F(ImageFile, ANameOutsideAsciiOpens) {
  const fs::path named = scratch_.root() / test_support::utf8_path("d\xC3\xA4 \xE6\x97\xA5.img");
  fs::copy_file(image_, named);
  std::string reason;
  auto volume = test_support::open_volume(named, &reason);
  ASSERT_NE(volume, nullptr) << reason;
  fat::EntryInfo info;
  EXPECT_EQ(volume->stat("KEEP.TXT", &info), fat::Status::ok);
}

// Two partitions of one disk image (each a floppy's file system behind a
// partition table), opened for two drives: one open file and its lock
// serve both and each writes its own file system; a partition opened
// twice is refused, and so is another run's open of the image.
TEST_F(ImageFile, TwoPartitionsShareTheFileAndItsLock) {
  const std::string floppy = test_support::read_file(image_);  // holds KEEP.TXT
  std::string disk(512, '\0');
  for (uint32_t i = 0; i < 2; ++i) {
    auto* entry = reinterpret_cast<uint8_t*>(&disk[446 + 16 * i]);
    entry[4] = 0x01;  // FAT12
    fat::put_le32(entry + 8, 1 + 2880 * i);
    fat::put_le32(entry + 12, 2880);
  }
  disk[510] = '\x55';
  disk[511] = '\xAA';
  const fs::path path = scratch_ / "disk.img";
  ASSERT_TRUE(test_support::write_file(path, disk + floppy + floppy));
  const std::string name = text(path);
  std::string reason;
  {
    fat::OpenImages images;
    auto c = images.open(name + ":1", &reason);
    ASSERT_NE(c, nullptr) << reason;
    auto d = images.open(name + ":2", &reason);
    ASSERT_NE(d, nullptr) << reason;
    EXPECT_EQ(images.open(name + ":2", &reason), nullptr);
    EXPECT_EQ(reason, name + ": partition 2 overlaps the file system of another drive on the same image");
    EXPECT_EQ(fat::open_image(name + ":1", &reason), nullptr);
    EXPECT_EQ(reason, name + ": the image is in use by another program (it is locked)");
    EXPECT_TRUE(test_support::put_file(*c, "ON_C.TXT", "on c"));
    EXPECT_TRUE(test_support::put_file(*d, "ON_D.TXT", "on d"));
  }
  struct Expected {
    const char* partition;
    const char* present;
    const char* absent;
  } expected[] = {{":1", "ON_C.TXT", "ON_D.TXT"}, {":2", "ON_D.TXT", "ON_C.TXT"}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.partition);
    auto volume = fat::open_image(name + e.partition, &reason);
    ASSERT_NE(volume, nullptr) << reason;
    fat::EntryInfo info;
    EXPECT_EQ(volume->stat(e.present, &info), fat::Status::ok);
    EXPECT_EQ(volume->stat(e.absent, &info), fat::Status::not_found);
    EXPECT_EQ(volume->stat("KEEP.TXT", &info), fat::Status::ok);
  }
}

// A boot sector that claims a FAT32 volume of 266 million clusters (a FAT
// of 1 GiB) in a file as long as that claim, sparse: refused with the
// reason before any of that FAT is read or held.
TEST_F(ImageFile, AVolumeClaimingAHugeFatIsRefused) {
  std::string bytes = test_support::read_file(image_);
  auto* boot = reinterpret_cast<uint8_t*>(bytes.data());
  const uint32_t total_sectors = 0x10200000;
  fat::put_le16(boot + 17, 0);  // no fixed root directory
  fat::put_le16(boot + 19, 0);
  fat::put_le16(boot + 22, 0);
  fat::put_le32(boot + 32, total_sectors);
  fat::put_le32(boot + 36, 0x00210000);  // sectors of each FAT
  fat::put_le32(boot + 44, 2);           // the root directory's cluster
  ASSERT_TRUE(test_support::write_file(image_, bytes));
  {
    // Its last byte written (fs::resize_file of MinGW stops at 2 GiB).
    std::fstream file(image_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(uint64_t{total_sectors} * 512 - 1));
    file.put('\0');
    ASSERT_TRUE(file.good());
  }
  ASSERT_EQ(fs::file_size(image_), uint64_t{total_sectors} * 512);
  std::string reason;
  EXPECT_EQ(test_support::open_volume(image_, &reason), nullptr);
  EXPECT_NE(reason.find("has 266207231 clusters, more than the 8388608 that can be used"), std::string::npos)
      << reason;
}

// Reads work; every change is refused and the file keeps its bytes.
void expect_write_protected(const fs::path& image, const std::string& before) {
  std::string reason;
  auto volume = test_support::open_volume(image, &reason);
  ASSERT_NE(volume, nullptr) << reason;
  EXPECT_TRUE(volume->read_only());
  std::unique_ptr<fat::File> file;
  ASSERT_EQ(volume->open_file("KEEP.TXT", false, &file), fat::Status::ok);
  char got[8] = {};
  EXPECT_EQ(file->read(got, sizeof got), 4);
  EXPECT_STREQ(got, "keep");
  file.reset();
  EXPECT_EQ(volume->create("NEW.TXT", &file), fat::Status::write_protected);
  EXPECT_EQ(volume->open_file("KEEP.TXT", true, &file), fat::Status::write_protected);
  EXPECT_EQ(volume->make_directory("DIR"), fat::Status::write_protected);
  EXPECT_EQ(volume->rename("KEEP.TXT", "MOVED.TXT"), fat::Status::write_protected);
  EXPECT_EQ(volume->remove("KEEP.TXT"), fat::Status::write_protected);
  volume.reset();
  EXPECT_TRUE(test_support::read_file(image) == before);
}

TEST_F(ImageFile, AReadOnlyFileIsAWriteProtectedVolume) {
  const std::string before = test_support::read_file(image_);
  test_support::ReadOnlyFile read_only(scratch_, image_);
  if (!read_only.ok()) GTEST_SKIP() << "no read-only file here";
  expect_write_protected(image_, before);
}

#ifndef _WIN32
// The mode bits decide on POSIX, as the read-only attribute does on
// Windows: a file without its owner's write bit is write-protected for
// root too, who could open it for writing.
TEST_F(ImageFile, AFileWithoutItsWriteBitIsWriteProtectedForEveryone) {
  const std::string before = test_support::read_file(image_);
  fs::permissions(image_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  expect_write_protected(image_, before);
  // The owner's bit alone decides: writable for its owner, it is writable.
  fs::permissions(image_, fs::perms::owner_read | fs::perms::owner_write);
  std::string reason;
  auto volume = test_support::open_volume(image_, &reason);
  ASSERT_NE(volume, nullptr) << reason;
  EXPECT_FALSE(volume->read_only());
}
#endif

}  // namespace
