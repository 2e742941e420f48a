// Another program changing an image while a volume works in it (mtools
// takes no lock): the volume keeps the FAT it read in memory, so its
// first write is made only when the image still holds that FAT and the
// file is as it was opened (size, modification and change times). Where
// it is not, that write and every later one fail, and the image keeps
// exactly what the other program left.
#include <gtest/gtest.h>

#include "memory_device.h"
#include "platform_fat_fixture.h"

namespace {

using namespace fat_test;

// Every change a run could make next, each refused.
void expect_every_change_fails(fat::Volume& volume) {
  EXPECT_EQ(write_new(volume, "PATCH.BIN", pattern(20000)), fat::Status::io_error);
  EXPECT_EQ(volume.make_directory("DIR"), fat::Status::io_error);
  EXPECT_NE(volume.rename("KEEP.TXT", "KEPT.TXT"), fat::Status::ok);
  EXPECT_NE(volume.remove("KEEP.TXT"), fat::Status::ok);
}

TEST(FatChangedUnder, ByAnotherProgramIsNotWrittenOver) {
  struct Case {
    const char* label;
    const char* change;  // run on the image by the tools
  } cases[] = {
      // The FAT, a directory and the file's times change.
      {"a_file_copied_in", "mcopy -i disk.img new.bin ::NEW.BIN"},
      // A directory slot and the times change; the FAT does not.
      {"a_file_renamed", "mren -i disk.img ::KEEP.TXT ::OTHER.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FatImage image(whole_disk_fat16);
    image.put("KEEP.TXT", "keep");
    test_support::write_file(image.scratch() / "new.bin", pattern(30000, 2));
    auto volume = image.open();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(read_all(*volume, "KEEP.TXT"), "keep");  // what a run reads first
    ASSERT_EQ(image.sh(c.change).status, 0);
    const std::string changed = image.bytes();
    expect_every_change_fails(*volume);
    volume.reset();
    EXPECT_TRUE(image.bytes() == changed) << "the volume wrote over the other program's change";
    EXPECT_FSCK_CLEAN(image);
  }
}

// The FAT alone decides where the device has no times to compare: a
// cluster taken by another writer between the open and the first write.
TEST(FatChangedUnder, AFatThatChangedIsNotWrittenOver) {
  FatImage image(whole_disk_fat16);
  image.put("KEEP.TXT", "keep");
  const std::string bytes = image.bytes();
  auto memory = std::make_shared<fat::MemoryDevice>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::string reason;
  auto volume = fat::Volume::open(memory, 0, &reason);
  ASSERT_NE(volume, nullptr) << reason;
  const uint8_t end_of_chain[] = {0xFF, 0xFF};
  ASSERT_TRUE(memory->write(volume->geometry().fat_offset(0) + 2 * 10, end_of_chain, 2));  // cluster 10
  const std::vector<uint8_t> changed = memory->bytes();
  expect_every_change_fails(*volume);
  volume.reset();
  EXPECT_TRUE(memory->bytes() == changed);
}

}  // namespace
