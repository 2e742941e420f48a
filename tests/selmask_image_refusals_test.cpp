// Images selmask must not use, refused at start with a message that names
// the setting and status 1, the image untouched; an image locked by
// another program; a write-protected image; damage found after the start,
// which is a read error through selmask's own failure boxes.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "byte_order.h"
#include "platform_fat_fixture.h"
#include "selmask_harness.h"
#include "support/sync_trace.h"

namespace {

using namespace selmask_test;
using fat_test::FatImage;
using fat_test::ImageKind;

const char keys[] = "{Enter}{Ctrl-X}DOC{Enter}{Until:Press any key}x";

RunResult run_on(const FatImage& image, const std::string& drive_c, const std::string& cwd = "C:\\") {
  return run_selmask({}, {{"DOS_DRIVE_C", drive_c}, {"DOS_CWD", cwd}, {"DOS_KEYS", keys}},
                     image.path().parent_path(), image.path().parent_path() / "log");
}

struct BadImage {
  const char* label;
  ImageKind kind;
  const char* damage;  // shell commands run on disk.img after it is made
  const char* suffix;  // after the image's name in DOS_DRIVE_C
  const char* reason;  // in the message
};
void PrintTo(const BadImage& bad, std::ostream* out) { *out << bad.label; }

class BadImageDrives : public ::testing::TestWithParam<BadImage> {};

TEST_P(BadImageDrives, AreRefusedAtStartAndLeftAlone) {
  const BadImage& bad = GetParam();
  FatImage image(bad.kind);
  ASSERT_EQ(image.sh(bad.damage).status, 0);
  const std::string before = image.bytes();
  RunResult result = run_on(image, image.path().string() + bad.suffix);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("DOS_DRIVE_C"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(bad.reason), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(image.bytes() == before) << "the image was written";
}

// Bytes patched into the boot sector with dd, the file's length kept.
#define POKE(offset, bytes) \
  "printf '" bytes "' | dd of=disk.img bs=1 seek=" #offset " conv=notrunc status=none"

INSTANTIATE_TEST_SUITE_P(
    Cases, BadImageDrives,
    ::testing::Values(
        BadImage{"empty", fat_test::floppy_fat12, "truncate -s 0 disk.img", "", "empty"},
        BadImage{"truncated_below_its_size", fat_test::whole_disk_fat16, "truncate -s 1M disk.img", "",
                 "truncated"},
        BadImage{"partition_past_the_end", fat_test::partitioned_fat16, "truncate -s 20M disk.img", "",
                 "truncated"},
        BadImage{"not_fat", fat_test::floppy_fat12, "yes | head -c 1474560 > disk.img", "",
                 "no FAT file system"},
        BadImage{"zero_bytes_per_sector", fat_test::whole_disk_fat16, POKE(11, "\\0\\0"), "",
                 "no FAT file system"},
        BadImage{"zero_fats", fat_test::whole_disk_fat16, POKE(16, "\\0"), "", "impossible geometry"},
        BadImage{"no_such_partition", fat_test::partitioned_fat16, "true", ":3", "no partition 3"},
        BadImage{"partition_out_of_range", fat_test::partitioned_fat16, "true", ":7", "from 1 to 4"}),
    [](const auto& info) { return std::string(info.param.label); });

// A FAT32 boot sector that claims 266 million clusters, a FAT of 1 GiB,
// in a sparse file of a few hundred KiB on disk: refused at start like
// any image that cannot be used, without reading (or holding) that FAT.
TEST(HostileImage, ClaimingAHugeFatIsRefusedAtStart) {
  FatImage image(fat_test::whole_disk_fat32);
  // One sector a cluster, 0x10200000 sectors in all, 0x210000 sectors of
  // FAT in each copy; the file made as long as that, sparse.
  ASSERT_EQ(image.sh(POKE(13, "\\1") " && " POKE(32, "\\0\\0\\040\\020") " && "
                     POKE(36, "\\0\\0\\041\\0") " && truncate -s " +
                     std::to_string(uint64_t{0x10200000} * 512) + " disk.img")
                .status,
            0);
  const std::string before = image.sh("head -c 1048576 disk.img | md5sum").out;
  RunResult result = run_on(image, image.path().string());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("DOS_DRIVE_C"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("266207200 clusters, more than the 8388608 that can be used"), std::string::npos)
      << result.err;
  EXPECT_EQ(image.sh("head -c 1048576 disk.img | md5sum").out, before) << "the image was written";
}

// An emulator's lock on the whole image, taken on an open of the test's
// own: the descriptor, or -1 when it could not be had.
int hold_lock(const FatImage& image) {
  int fd = open(image.path().c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Another program holds the image.
TEST(LockedImage, IsRefusedWithAClearMessage) {
  FatImage image(fat_test::whole_disk_fat16);
  const std::string before = image.bytes();
  int fd = hold_lock(image);
  ASSERT_GE(fd, 0);
  RunResult result = run_on(image, image.path().string());
  close(fd);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("DOS_DRIVE_C"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("in use by another program"), std::string::npos) << result.err;
  EXPECT_TRUE(image.bytes() == before);
}

// Another run holds the image: a drive on either of its partitions is
// refused, as the lock is the whole file's.
TEST(LockedImage, IsRefusedForEveryPartition) {
  FatImage image(fat_test::two_partitions);
  int fd = hold_lock(image);
  ASSERT_GE(fd, 0);
  for (const char* partition : {":1", ":2"}) {
    SCOPED_TRACE(partition);
    RunResult result = run_on(image, image.path().string() + partition);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("in use by another program"), std::string::npos) << result.err;
  }
  close(fd);
}

// The refusal comes before any byte of the image is read: strace, which
// shows each descriptor's path, sees no read of it at all.
TEST(LockedImage, IsNotReadBeforeTheRefusal) {
  if (!test_support::strace_installed()) GTEST_SKIP() << "strace is not installed";
  FatImage image(fat_test::whole_disk_fat16);
  int fd = hold_lock(image);
  ASSERT_GE(fd, 0);
  const fs::path trace = image.path().parent_path() / "trace";
  test_support::ProgramRun run = test_support::run_program(
      {"/usr/bin/strace", "-f", "-y", "-o", trace.string(), "-e", "trace=read,pread64,readv,preadv,mmap",
       SELMASK_EXE},
      {{"DOS_DRIVE_C", image.path().string()}, {"DOS_SCREEN", "headless"}, {"DOS_KEYS", keys},
       {"ASAN_OPTIONS", "detect_leaks=0"}},
      image.path().parent_path(), image.path().parent_path() / "strace-run");
  close(fd);
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string calls = read_file(trace);
  EXPECT_NE(calls.find("read("), std::string::npos) << "strace saw no reads at all";
  EXPECT_EQ(calls.find(image.path().string() + ">"), std::string::npos) << calls;
}

TEST(ImageCurrentDirectory, ThatDoesNotExistIsRefused) {
  FatImage image(fat_test::whole_disk_fat16);
  ASSERT_EQ(image.mtools("mmd ::DOS").status, 0);
  image.put("DOS/QBASIC.EXE", make_qbasic(4096, {100}));
  for (const char* cwd : {"C:\\NODIR", "C:\\DOS\\QBASIC.EXE"}) {
    SCOPED_TRACE(cwd);
    const std::string before = image.bytes();
    RunResult result = run_on(image, image.path().string(), cwd);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string("DOS_CWD names ") + cwd), std::string::npos) << result.err;
    EXPECT_TRUE(image.bytes() == before);
  }
}

// An image on a read-only mount (the file bound onto itself read-only),
// or one without its write bit (chmod 444, which root could write
// through): a write-protected drive, so the work file cannot be made and
// nothing changes.
TEST(WriteProtectedImage, CannotBePatched) {
  struct Case {
    const char* label;
    std::function<bool(FatImage&)> protect;
  } cases[] = {
      {"read_only_mount", [](FatImage& image) { return image.scratch().bind_read_only(image.path()); }},
      {"no_write_bit",
       [](FatImage& image) {
         fs::permissions(image.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FatImage image(fat_test::whole_disk_fat16);
    const std::string original = make_qbasic(8192, {100});
    ASSERT_EQ(image.mtools("mmd ::DOS").status, 0);
    image.put("DOS/QBASIC.EXE", original);
    const std::string before = image.bytes();
    if (!c.protect(image)) {
      std::printf("%s: cannot be made here\n", c.label);
      continue;
    }
    RunResult result = run_on(image, image.path().string(), "C:\\DOS");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(box_lines(last_key_wait(result.log), 1),
              std::vector<std::string>{"An error occured while outputing updated 'QBASIC.EXE'"});
    EXPECT_TRUE(image.bytes() == before);
  }
}

// QBASIC.EXE's chain loops back on itself after its first clusters: the
// damage is found when the file is opened, shown as selmask shows a file
// it cannot read, and QBASIC.EXE and the FAT are left as they were.
TEST(DamagedImage, IsAReadError) {
  FatImage image(fat_test::whole_disk_fat16);
  ASSERT_EQ(image.mtools("mmd ::DOS").status, 0);
  image.put("DOS/QBASIC.EXE", make_qbasic(64 * 1024, {100}));
  std::string bytes = image.bytes();
  auto* raw = reinterpret_cast<uint8_t*>(bytes.data());
  const uint32_t fat_offset = fat::le16(raw + 14) * 512u;
  const uint32_t fat_size = fat::le16(raw + 22) * 512u;
  // mcopy lays the file out in order after the DOS directory (cluster 3).
  for (int copy = 0; copy < raw[16]; ++copy) fat::put_le16(raw + fat_offset + copy * fat_size + 2 * 8, 5);
  test_support::write_file(image.path(), bytes);
  RunResult result = run_on(image, image.path().string(), "C:\\DOS");
  EXPECT_EQ(result.status, 0) << result.err;
  // The chain is walked when the file is opened, so the open fails, as
  // DOS's does for a file it cannot read.
  EXPECT_EQ(box_lines(last_key_wait(result.log), 3),
            (std::vector<std::string>{"", "Unable to open 'C:\\DOS\\QBASIC.EXE'", ""}));
  const std::string after = image.bytes();
  EXPECT_TRUE(after.substr(fat_offset, raw[16] * fat_size) == bytes.substr(fat_offset, raw[16] * fat_size))
      << "the FAT was written";
  EXPECT_EQ(image.short_names("DOS"), ".           ;..          ;QBASIC   EXE;");
}

}  // namespace
