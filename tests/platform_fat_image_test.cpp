// Opening images: bad ones are refused with a reason and left exactly as
// they were; a locked image is refused before anything is read; a
// read-only one is a write-protected volume.
#include <gtest/gtest.h>

#include "disk_layout.h"
#include "open_image.h"
#include "platform_fat_fixture.h"

namespace {

using namespace fat_test;

// A shell command that writes bytes (given as numbers) at an offset of
// disk.img, for damage that mkfs.fat would never make.
std::string poke(uint64_t offset, std::initializer_list<unsigned> bytes) {
  // The result begins with && so that it can be appended to the command that makes the image, and
  // one poke can follow another.
  std::string octal;
  for (unsigned b : bytes) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\%03o", b & 0xFF);
    octal += digits;
  }
  // With bs=1 the seek counts bytes, and conv=notrunc keeps what lies behind the patch; without it
  // dd would cut the image off there.
  return " && printf '" + octal + "' | dd of=disk.img bs=1 seek=" + std::to_string(offset) +
         " conv=notrunc status=none";
}

const std::string floppy = "mkfs.fat -C disk.img 1440";
const std::string fat16 = "mkfs.fat -F 16 -C disk.img 16384";
// 66000 KiB are 132000 sectors; at one sector a cluster that is enough for the 65525 clusters a
// FAT32 volume needs at least.
const std::string fat32 = "mkfs.fat -F 32 -s 1 -C disk.img 66000";
// The footer of a VHD of the given disk type (2 fixed, 3 dynamic).
std::string vhd_footer(unsigned type) {
  // The parts add up to one sector, 8 + 52 + 4 + 448 = 512 bytes, with the type as a big-endian
  // number at byte 60. The digit completes an octal escape, 3 giving \003, so the type must be a
  // single digit up to 7.
  return " && { printf 'conectix'; head -c 52 /dev/zero; printf '\\000\\000\\000\\00" + std::to_string(type) +
         "'; head -c 448 /dev/zero; } >> disk.img";
}

struct BadImage {
  const char* label;
  std::string make;
  // 0 names no partition and leaves the choice to the open.
  unsigned partition;
  const char* reason;  // a part of the reason given
};
void PrintTo(const BadImage& image, std::ostream* out) { *out << image.label; }

class BadImages : public ::testing::TestWithParam<BadImage> {};

TEST_P(BadImages, AreRefusedWithAReasonAndLeftUnchanged) {
  // The command true makes no image; the case's own command makes disk.img in the scratch
  // directory.
  FatImage image(ImageKind{"bad", fat::FatType::fat12, "true", 0, 0});
  ASSERT_EQ(image.sh(GetParam().make).status, 0);
  std::string before = image.sh("sha256sum disk.img").out;
  std::string reason;
  // Even an empty file has to open as a device: the refusal under test is the volume's, and its
  // reason replaces whatever stood in the string.
  auto device = fat::PosixImageFile::open(image.path().string(), &reason);
  ASSERT_NE(device, nullptr) << reason;
  auto volume = fat::Volume::open(std::move(device), GetParam().partition, &reason);
  EXPECT_EQ(volume, nullptr);
  EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
  volume.reset();
  EXPECT_EQ(image.sh("sha256sum disk.img").out, before);
}

// The pokes at 11 to 44 change boot sector fields. One sector a FAT holds 256 FAT16 entries, too
// few for the volume's clusters. A total of 20 sectors is less than the floppy's 1 reserved, 18
// FAT and 14 root directory sectors. On FAT32 the FAT starts behind 32 reserved sectors with four
// bytes an entry, so 32 * 512 + 8 is the entry of root cluster 2, made to point to itself; 512 +
// 488 is the free count in the information sector.
INSTANTIATE_TEST_SUITE_P(
    Fat, BadImages,
    ::testing::Values(
        BadImage{"empty", ": > disk.img", 0, "empty"},
        BadImage{"shorter_than_a_sector", "head -c 100 /dev/zero > disk.img", 0, "too short"},
        BadImage{"truncated_floppy", floppy + " && truncate -s 700K disk.img", 0, "truncated"},
        BadImage{"text", "yes hello | head -c 65536 > disk.img", 0, "no FAT file system"},
        BadImage{"zeros_with_a_partition_table_signature", "head -c 65536 /dev/zero > disk.img" + poke(510, {0x55, 0xAA}),
                 0, "no FAT partition"},
        BadImage{"only_a_linux_partition",
                 "truncate -s 8M disk.img && echo 'start=2048, type=83' | sfdisk -q disk.img", 0, "no FAT partition"},
        BadImage{"partition_that_is_not_there",
                 "truncate -s 8M disk.img && echo 'start=2048, type=6' | sfdisk -q disk.img", 3, "no partition 3"},
        BadImage{"partition_past_the_end",
                 "truncate -s 40M disk.img && echo 'start=2048, type=6' | sfdisk -q disk.img && truncate -s 8M disk.img",
                 0, "truncated"},
        BadImage{"partition_asked_of_a_floppy", floppy, 1, "no partition table"},
        BadImage{"no_sectors_per_cluster", floppy + poke(13, {0}), 0, "impossible geometry"},
        BadImage{"three_sectors_per_cluster", floppy + poke(13, {3}), 0, "impossible geometry"},
        BadImage{"no_fats", floppy + poke(16, {0}), 0, "impossible geometry"},
        BadImage{"no_reserved_sectors", floppy + poke(14, {0, 0}), 0, "impossible geometry"},
        BadImage{"sector_size_100", floppy + poke(11, {100, 0}), 0, "no FAT file system"},
        BadImage{"fat_too_small_for_its_clusters", fat16 + poke(22, {1, 0}), 0, "impossible geometry"},
        BadImage{"data_before_its_fats_end", floppy + poke(19, {20, 0}), 0, "impossible geometry"},
        BadImage{"fat32_root_cluster_outside", fat32 + poke(44, {0xFF, 0xFF, 0xFF, 0x0F}), 0, "root directory"},
        BadImage{"fat32_root_chain_loops", fat32 + poke(32 * 512 + 8, {2, 0, 0, 0}), 0, "root directory"},
        // A free-cluster hint that disagrees with the FAT is not put right
        // on a volume that is refused.
        BadImage{"fat32_root_chain_loops_with_a_stale_hint",
                 fat32 + poke(32 * 512 + 8, {2, 0, 0, 0}) + poke(512 + 488, {7, 0, 0, 0}), 0, "root directory"},
        BadImage{"dynamic_vhd", fat16 + vhd_footer(3), 0, "not of fixed size"}),
    [](const auto& info) { return std::string(info.param.label); });

// Only digits after the last colon make a suffix: a colon inside the path, behind a drive letter
// or with nothing after it stays part of the name. A number outside 1 to 4 refuses the name
// instead of being taken as part of the path.
TEST(FatImageNames, PartitionSuffix) {
  struct Case {
    const char* text;
    bool valid;
    const char* path;
    unsigned partition;
  } cases[] = {
      {"disk.img", true, "disk.img", 0},       {"disk.img:2", true, "disk.img", 2},
      {"/a:b/disk.img", true, "/a:b/disk.img", 0}, {"C:\\DISK.IMG", true, "C:\\DISK.IMG", 0},
      {"disk.img:", true, "disk.img:", 0},     {"disk.img:0", false, "", 0},
      {"disk.img:5", false, "", 0},            {"disk.img:12", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string path;
    // 9 is no partition number, so a call that accepts the name but leaves the value unset shows.
    unsigned partition = 9;
    EXPECT_EQ(fat::split_image_name(c.text, &path, &partition), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(path, c.path) << c.text;
      EXPECT_EQ(partition, c.partition) << c.text;
    }
  }
}

TEST(FatImageNames, OpenedByTheNameAUserGives) {
  FatImage image(second_partition_fat32);
  std::string reason;
  const std::string path = image.path().string();
  // A partition asked for by number is not swapped for another: the second would open, but the
  // call fails on the first.
  EXPECT_EQ(fat::open_image(path + ":1", &reason), nullptr);  // a Linux partition
  EXPECT_EQ(reason, path + ": no FAT file system (the boot sector is not a FAT boot sector)");
  for (const std::string& name : {path, path + ":2"}) {  // the first FAT partition is the second
    auto volume = fat::open_image(name, &reason);
    ASSERT_NE(volume, nullptr) << reason;
    EXPECT_EQ(volume->geometry().type, fat::FatType::fat32);
    // Both names have to lead to the same place, 4096 * 512 = 2097152 bytes into the image.
    EXPECT_EQ(volume->geometry().volume_offset, second_partition_fat32.volume_offset);
  }
  EXPECT_EQ(fat::open_image(path + ":7", &reason), nullptr);
  EXPECT_EQ(reason, path + ":7: a partition is named by a number from 1 to 4");
  EXPECT_EQ(fat::open_image(path + ".missing", &reason), nullptr);
  EXPECT_EQ(reason, path + ".missing: No such file or directory");
}

TEST(FatImageLock, ALockedImageIsRefusedByAnotherProcess) {
  FatImage image(floppy_fat12);
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  // The child opens the path anew and so gets an open file of its own, which the parent's lock
  // shuts out. It answers by its exit status, as a failed expectation recorded in the child would
  // not reach this process; the reason goes to stderr for the message below.
  test_support::ProgramRun other = test_support::run_forked(
      [&] {
        std::string reason;
        auto device = fat::PosixImageFile::open(image.path().string(), &reason);
        std::fprintf(stderr, "%s", reason.c_str());
        return device == nullptr && reason.find("locked") != std::string::npos ? 0 : 1;
      },
      image.scratch().root(), image.scratch() / "other");
  EXPECT_EQ(other.status, 0) << other.err;
  // Another open of the same file in this process is refused as well: the
  // lock belongs to the open file, not to the process.
  std::string reason;
  EXPECT_EQ(fat::PosixImageFile::open(image.path().string(), &reason), nullptr);
  // The volume owns the device, so closing it gives up the lock and the next open succeeds.
  volume.reset();
  EXPECT_NE(fat::PosixImageFile::open(image.path().string(), &reason), nullptr) << reason;
}

TEST(FatImageReadOnly, AReadOnlyMountIsAWriteProtectedVolume) {
  FatImage image(whole_disk_fat16);
  image.put("KEEP.TXT", "keep");
  fs::path dir = image.scratch().dir("ro");
  // The copy gets a directory of its own, filled before the mount makes it read-only; the rest of
  // the scratch directory stays writable for the tools. Such a mount refuses writes even to root,
  // which permission bits do not.
  fs::copy_file(image.path(), dir / "disk.img");
  if (!image.scratch().bind_read_only(dir)) GTEST_SKIP() << "no bind mounts here";
  std::string before = test_support::read_file(dir / "disk.img");
  std::string reason;
  auto device = fat::PosixImageFile::open((dir / "disk.img").string(), &reason);
  ASSERT_NE(device, nullptr) << reason;
  // The open falls back to reading instead of failing, and the volume takes the protection over
  // from the device.
  EXPECT_TRUE(device->read_only());
  auto volume = fat::Volume::open(std::move(device), 0, &reason);
  ASSERT_NE(volume, nullptr) << reason;
  EXPECT_EQ(read_all(*volume, "KEEP.TXT"), "keep");
  std::unique_ptr<fat::File> file;
  EXPECT_EQ(volume->create("NEW.TXT", &file), fat::Status::write_protected);
  EXPECT_EQ(volume->open_file("KEEP.TXT", true, &file), fat::Status::write_protected);
  EXPECT_EQ(volume->make_directory("D"), fat::Status::write_protected);
  EXPECT_EQ(volume->remove("KEEP.TXT"), fat::Status::write_protected);
  EXPECT_EQ(volume->rename("KEEP.TXT", "K.TXT"), fat::Status::write_protected);
  // K.TXT does not exist, but the write protection has to be the answer, not the missing name.
  EXPECT_EQ(volume->replace("KEEP.TXT", "K.TXT"), fat::Status::write_protected);
  volume.reset();
  EXPECT_EQ(test_support::read_file(dir / "disk.img"), before);
}

}  // namespace
