// The DOS services on a drive that is a FAT disk image: names, files in
// binary and text mode, directories, rename and delete with long names,
// free space, the path search, the current directory, a floppy image in
// the BIOS, a full disk and a write-protected image. mtools reads back what
// was written and fsck.fat judges the volume after each writing case.
#include <gtest/gtest.h>

#include <string>

#include "bios.h"
#include "dos.h"
#include "dos_settings.h"
#include "platform_fat_fixture.h"
#include "support/image_drive_fixture.h"

namespace {

using fat_test::FatImage;

class ImageDrive : public ImageDriveFixture {
 protected:
  // C: on the image; DOS_CWD picks the current directory (none: C:\).
  void use(const FatImage& image, const char* cwd = "C:\\") {
    use_image(image.path().string(), cwd);
    ASSERT_EQ(dos::settings_error(), "");
  }

  FatImage image_{fat_test::partitioned_fat16};
};

TEST_F(ImageDrive, FilesInBinaryAndTextMode) {
  const std::string big = fat_test::pattern(100000);
  ASSERT_EQ(image_.mtools("mmd ::DOS").status, 0);
  image_.put("DOS/Given.txt", "line one\r\nline two\r\n\x1a" "after the end");
  ASSERT_NO_FATAL_FAILURE(use(image_, "C:\\DOS"));
  EXPECT_EQ(read_all("given.txt", "r"), "line one\nline two\n");
  EXPECT_EQ(read_all("C:\\DOS\\GIVEN.TXT", "rb"), "line one\r\nline two\r\n\x1a" "after the end");
  EXPECT_TRUE(write_all("big.bin", "wb", big));
  EXPECT_TRUE(write_all("\\NOTES.TXT", "w", "a\nb\n"));
  EXPECT_TRUE(write_all("C:/notes.txt", "a", "c\n"));
  EXPECT_TRUE(write_all("GIVEN.TXT", "wb", "short"));  // "w" empties what was there
  DosFile* open = dos_fopen("BIG.BIN", "rb");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(dos_filelength(open), 100000);
  dos_fclose(open);
  EXPECT_EQ(dos_fopen("C:\\DOS", "rb"), nullptr) << "a directory is no file";
  EXPECT_EQ(dos_fopen("MISSING.TXT", "rb"), nullptr);
  EXPECT_EQ(dos_fopen("NODIR\\NEW.TXT", "wb"), nullptr);
  EXPECT_EQ(dos_fopen("LONGNAME.TEXT", "wb"), nullptr) << "new names are 8.3";
  release();
  EXPECT_TRUE(image_.mtype("DOS/BIG.BIN") == big);
  EXPECT_EQ(image_.mtype("NOTES.TXT"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(image_.mtype("DOS/GIVEN.TXT"), "short");
  EXPECT_FSCK_CLEAN(image_);
}

TEST_F(ImageDrive, NamesAndDirectories) {
  image_.put("A Long Name.txt", "long");
  image_.put("OTHER.TXT", "other");
  ASSERT_NO_FATAL_FAILURE(use(image_));
  EXPECT_TRUE(dos_exists("C:\\"));
  EXPECT_TRUE(dos_exists("other.txt"));
  EXPECT_FALSE(dos_exists("NOTHERE.TXT"));
  EXPECT_EQ(dos_mkdir("C:\\NEW"), 0);
  EXPECT_EQ(dos_mkdir("C:\\NEW"), -1) << "it exists";
  EXPECT_EQ(dos_mkdir("C:\\NO\\DEEPER"), -1) << "one level only";
  EXPECT_TRUE(dos_exists("new"));
  // The 8.3 name of a long-named file, renamed: its long name goes with it.
  EXPECT_EQ(dos_rename("ALONGN~1.TXT", "NEW\\MOVED.TXT"), 0);
  EXPECT_EQ(dos_rename("OTHER.TXT", "NEW\\MOVED.TXT"), -1) << "never over a file";
  EXPECT_EQ(dos_rename("OTHER.TXT", "Z:\\OTHER.TXT"), -1) << "within one drive only";
  EXPECT_EQ(dos_same_file("NEW\\MOVED.TXT", "c:\\new\\.\\moved.txt"), 1);
  EXPECT_EQ(dos_same_file("NEW\\MOVED.TXT", "OTHER.TXT"), 0);
  EXPECT_EQ(dos_remove("C:\\NEW"), -1) << "a directory is not removed";
  EXPECT_EQ(dos_remove("OTHER.TXT"), 0);
  EXPECT_EQ(dos_remove("OTHER.TXT"), -1);
  release();
  EXPECT_EQ(image_.short_names(), "NEW         ;");
  EXPECT_EQ(image_.names("NEW").find("Long"), std::string::npos) << image_.names("NEW");
  EXPECT_EQ(image_.short_names("NEW"), ".           ;..          ;MOVED    TXT;");
  EXPECT_EQ(image_.mtype("NEW/MOVED.TXT"), "long");
  EXPECT_FSCK_CLEAN(image_);
}

TEST_F(ImageDrive, CurrentDirectoryAndPathSearch) {
  ASSERT_EQ(image_.mtools("mmd ::DOS ::DOS/SUB").status, 0);
  image_.put("DOS/QBASIC.EXE", "MZ");
  ASSERT_NO_FATAL_FAILURE(use(image_, "c:\\dos\\sub"));
  char text[80];
  ASSERT_EQ(dos_getcwd(text, sizeof text), 0);
  EXPECT_STREQ(text, "C:\\DOS\\SUB");
  EXPECT_EQ(dos_get_drive(), 2);
  setenv("DOS_PATH", "C:\\NOWHERE;C:..", 1);
  dos_reset();
  ASSERT_EQ(dos_search_path("QBASIC.EXE", text, sizeof text), 1);
  EXPECT_STREQ(text, "C:\\DOS\\QBASIC.EXE");
  EXPECT_EQ(dos_search_path("EDIT.COM", text, sizeof text), 0);
}

// Free space in the FAT's own clusters where DOS can count them, and in
// at most 65535 clusters of up to 64 sectors on a large FAT32 volume.
TEST_F(ImageDrive, FreeSpaceFromTheFat) {
  struct Case {
    const fat_test::ImageKind* kind;
    unsigned sectors_per_cluster;
  } cases[] = {{&fat_test::partitioned_fat16, 4}, {&fat_test::floppy_fat12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind->label);
    FatImage image(*c.kind);
    image.put("FILE.BIN", fat_test::pattern(10000));
    auto volume = image.open();
    fat::SpaceInfo space = volume->free_space();
    volume.reset();
    ASSERT_NO_FATAL_FAILURE(use(image));
    DosDiskFree free{};
    dos_disk_free(3, &free);
    EXPECT_EQ(free.bytes_per_sector, 512u);
    EXPECT_EQ(free.sectors_per_cluster, c.sectors_per_cluster);
    EXPECT_EQ(free.available_clusters, space.free_clusters);
    EXPECT_EQ(free.total_clusters, space.total_clusters);
    release();
  }
  FatImage large({"fat32_2gib", fat::FatType::fat32, "mkfs.fat -F 32 -s 8 -C disk.img 2097152", 0, 0});
  ASSERT_NO_FATAL_FAILURE(use(large));
  DosDiskFree free{};
  dos_disk_free(0, &free);
  EXPECT_EQ(free.sectors_per_cluster, 64u);
  EXPECT_LE(free.total_clusters, 65535u);
  EXPECT_GT(free.total_clusters, 65000u);
  EXPECT_GT(free.available_clusters, 65000u);
}

TEST_F(ImageDrive, FloppyImageIsADiskInDriveA) {
  FatImage floppy(fat_test::floppy_fat12);
  map_drive_to('A', floppy.path().string());
  map_drive_to('B', host("no-disk"));
  dos_reset();
  ASSERT_EQ(dos::settings_error(), "");
  EXPECT_EQ(bios_disk_status(0), 0);
  EXPECT_EQ(bios_disk_status(1), 0x80);
  EXPECT_TRUE(dos_exists("A:\\"));
}

const uint64_t second_partition = fat_test::two_partitions_second_offset;

// Its second partition as mtools and fsck.fat see it.
std::string second_mtype(const FatImage& disk, const std::string& name) {
  disk.sh("rm -f got2.bin");
  disk.sh("mcopy -n -i disk.img@@" + std::to_string(second_partition) + " ::" + name + " got2.bin");
  return test_support::read_file(disk.path().parent_path() / "got2.bin");
}
std::string second_fsck_findings(const FatImage& disk) {
  disk.sh("dd if=disk.img of=second.img bs=512 skip=" + std::to_string(second_partition / 512) + " status=none");
  return fat_test::fsck_findings(disk.sh("fsck.fat -n second.img"));
}

// Two partitions of one image are two drives: one open file and one lock
// serve both, and each drive writes its own file system.
TEST_F(ImageDrive, TwoPartitionsOfOneImageAreTwoDrives) {
  FatImage disk(fat_test::two_partitions);
  map_drive_to('C', disk.path().string() + ":1");
  map_drive_to('D', disk.path().string() + ":2");
  setenv("DOS_CWD", "C:\\", 1);
  dos_reset();
  ASSERT_EQ(dos::settings_error(), "");
  EXPECT_TRUE(write_all("C:\\ON_C.TXT", "wb", "on c"));
  EXPECT_TRUE(write_all("D:\\ON_D.TXT", "wb", "on d"));
  EXPECT_EQ(dos_mkdir("D:\\DOS"), 0);
  EXPECT_TRUE(write_all("D:\\DOS\\QBASIC.EXE", "wb", fat_test::pattern(70000)));
  EXPECT_EQ(read_all("C:\\ON_C.TXT", "rb"), "on c");
  EXPECT_FALSE(dos_exists("C:\\ON_D.TXT"));
  unsetenv("DOS_DRIVE_D");
  release();
  EXPECT_EQ(disk.mtype("ON_C.TXT"), "on c");
  EXPECT_EQ(second_mtype(disk, "ON_D.TXT"), "on d");
  EXPECT_TRUE(second_mtype(disk, "DOS/QBASIC.EXE") == fat_test::pattern(70000));
  EXPECT_FSCK_CLEAN(disk);
  EXPECT_EQ(second_fsck_findings(disk), "");
}

// Two drives on one file system of the image would write over each
// other: the second setting is refused, naming it.
TEST_F(ImageDrive, TwoDrivesOnOneFileSystemOfAnImageAreRefused) {
  // A table whose partition 2 starts inside partition 1 (its start
  // poked to sector 8192, as sfdisk would not write it), each holding a
  // file system of its own.
  const fat_test::ImageKind overlapping{
      "overlapping_partitions", fat::FatType::fat12,
      "truncate -s 16M disk.img && printf 'start=2048, size=8192, type=1\\nstart=10240, size=8192, type=1\\n' | "
      "sfdisk -q disk.img && printf '\\000\\040\\000\\000' | dd of=disk.img bs=1 seek=470 conv=notrunc status=none && "
      "mkfs.fat --offset 2048 disk.img 4096 && mkfs.fat --offset 8192 disk.img 4096",
      2048 * 512, 1};
  struct Case {
    const char* label;
    const fat_test::ImageKind& kind;
    const char* c_suffix;
    const char* d_suffix;
    const char* named;  // in the refusal
  } cases[] = {
      {"one_partition_twice", fat_test::two_partitions, ":1", ":1", "partition 1"},
      {"the_first_fat_partition_and_its_number", fat_test::two_partitions, "", ":1", "partition 1"},
      {"partitions_that_overlap_in_the_table", overlapping, ":1", ":2", "partition 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FatImage disk(c.kind);
    const std::string before = disk.bytes();
    map_drive_to('C', disk.path().string() + c.c_suffix);
    map_drive_to('D', disk.path().string() + c.d_suffix);
    dos_reset();
    EXPECT_NE(dos::settings_error().find("DOS_DRIVE_D"), std::string::npos) << dos::settings_error();
    EXPECT_NE(dos::settings_error().find(std::string(c.named) + " overlaps the file system of another drive"),
              std::string::npos)
        << dos::settings_error();
    unsetenv("DOS_DRIVE_D");
    release();
    EXPECT_TRUE(disk.bytes() == before);
  }
}

// The full floppy takes what fits; the write fails, and so does the
// close, and the volume stays consistent.
TEST_F(ImageDrive, FullDiskIsAWriteError) {
  FatImage floppy(fat_test::floppy_fat12);
  ASSERT_NO_FATAL_FAILURE(use(floppy));
  const std::string too_much = fat_test::pattern(1500000);
  DosFile* file = dos_fopen("C:\\FULL.BIN", "wb");
  ASSERT_NE(file, nullptr);
  dos_fwrite(too_much.data(), 1, too_much.size(), file);
  EXPECT_NE(dos_fflush(file) == 0 && dos_ferror(file) == 0, true);
  EXPECT_EQ(dos_fcommit(file), -1);
  dos_fclose(file);
  release();
  EXPECT_FSCK_CLEAN(floppy);
}

// A read-only image: reads work, every change fails and nothing is written.
TEST_F(ImageDrive, WriteProtectedImage) {
  image_.put("FILE.TXT", "kept");
  const std::string before = image_.bytes();
  if (!image_.scratch().bind_read_only(image_.path())) GTEST_SKIP() << "cannot bind-mount here";
  ASSERT_NO_FATAL_FAILURE(use(image_));
  EXPECT_EQ(read_all("FILE.TXT", "rb"), "kept");
  expect_every_change_refused("FILE.TXT", "FILE.TXT");
  release();
  EXPECT_TRUE(image_.bytes() == before);
}

// A work file takes the target's name in one step and stays usable.
TEST_F(ImageDrive, WorkFileReplacesTheTarget) {
  image_.put("TARGET.TXT", "old");
  ASSERT_NO_FATAL_FAILURE(use(image_));
  DosFile* work = dos_create_work_file("C:\\WORK.$$$", "wb");
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(dos_fwrite("new", 1, 3, work), 3u);
  EXPECT_EQ(dos_replace(work, "Z:\\TARGET.TXT"), -1) << "within one drive only";
  EXPECT_EQ(dos_replace(work, "TARGET.TXT"), 0);
  EXPECT_EQ(dos_fclose(work), 0);
  EXPECT_FALSE(dos_exists("WORK.$$$"));
  EXPECT_EQ(read_all("TARGET.TXT", "rb"), "new");
  release();
  EXPECT_EQ(image_.mtype("TARGET.TXT"), "new");
  EXPECT_FSCK_CLEAN(image_);
}

}  // namespace
