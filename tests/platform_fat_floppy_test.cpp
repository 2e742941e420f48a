// The floppy writer: a 1.44 MB FAT12 image laid out as mkfs.fat lays out
// such a disk, holding the files given, clean for fsck.fat; and the build's
// installation disk image made with it.
#include <gtest/gtest.h>

#include "floppy_format.h"
#include "memory_device.h"
#include "platform_fat_fixture.h"

namespace {

using namespace fat_test;

const std::string tool = std::string(BUILD_DIR) + "/platform/fat/tools/make_floppy_image";

TEST(FatFloppy, TheBootSectorDescribesTheDiskAsMkfsDoes) {
  fat::MemoryDevice device(std::vector<uint8_t>(fat::floppy_1440_bytes, 0xAA));
  ASSERT_TRUE(fat::format_floppy_1440(device, 0x1234));
  FatImage reference(floppy_fat12);
  std::string theirs = reference.bytes();
  // Sector size through sectors a track and heads: the BIOS parameter block.
  EXPECT_EQ(std::string(device.bytes().begin() + 11, device.bytes().begin() + 28), theirs.substr(11, 17));
  EXPECT_EQ(device.bytes()[510], 0x55);
  EXPECT_EQ(device.bytes()[511], 0xAA);
  fat::MemoryDevice wrong_size(std::vector<uint8_t>(720 * 1024, 0));
  EXPECT_FALSE(fat::format_floppy_1440(wrong_size, 1));
}

TEST(FatFloppy, TheWriterPutsTheFilesOnAndFsckFindsItClean) {
  FatImage image(ImageKind{"none", fat::FatType::fat12, "true", 0, 0});
  const std::string program = pattern(400000, 21);
  test_support::write_file(image.scratch() / "in" / "prog.exe", program);
  test_support::write_file(image.scratch() / "in" / "READ.ME", "notes\r\n");
  test_support::write_file(image.scratch() / "in" / "EMPTY", "");
  test_support::ProgramRun run = image.sh(tool + " disk.img in/prog.exe in/READ.ME in/EMPTY");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::file_size(image.path()), fat::floppy_1440_bytes);
  EXPECT_EQ(image.mtype("PROG.EXE"), program);
  EXPECT_EQ(image.mtype("READ.ME"), "notes\r\n");
  EXPECT_EQ(image.short_names(), "PROG     EXE;READ     ME ;EMPTY       ;");
  EXPECT_FSCK_CLEAN(image);
}

TEST(FatFloppy, TheWriterFailsWithoutLeavingAnImage) {
  FatImage image(ImageKind{"none", fat::FatType::fat12, "true", 0, 0});
  test_support::write_file(image.scratch() / "in" / "BIG.BIN", pattern(1500000));
  test_support::write_file(image.scratch() / "in" / "long_name.text", "x");
  struct Case {
    const char* files;
    const char* says;
  } cases[] = {{"in/BIG.BIN", "BIG.BIN: the disk is full"},
               {"in/long_name.text", "long_name.text: not a valid 8.3 name"},
               {"in/MISSING", "cannot read in/MISSING"}};
  for (const Case& c : cases) {
    test_support::ProgramRun run = image.sh(tool + " disk.img " + c.files);
    EXPECT_EQ(run.status, 1) << c.files;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(image.path())) << c.files;
    EXPECT_FALSE(fs::exists(image.scratch() / "disk.img.partial")) << c.files;
  }
}

// The build's image holds exactly the installation disk's files, byte for
// byte: what the installer's manifest measured.
TEST(FatFloppy, TheInstallationDiskImageHoldsTheInstallationDisk) {
  if (!INSTALL_DISK_IMAGE_BUILT) GTEST_SKIP() << "sanitized programs do not fit a floppy: no image is built";
  const fs::path build(BUILD_DIR);
  ASSERT_TRUE(fs::exists(build / "install-disk.img"));
  FatImage image(ImageKind{"none", fat::FatType::fat12, "true", 0, 0});
  fs::copy_file(build / "install-disk.img", image.path());
  EXPECT_FSCK_CLEAN(image);
  EXPECT_EQ(image.sh("mdir -b -i disk.img ::").out,
            "::/INSTALL.EXE\n::/SELMASK.EXE\n::/SELMASK.DOC\n::/INSTALL.NFO\n");
  for (const char* name : {"INSTALL.EXE", "SELMASK.EXE", "SELMASK.DOC", "INSTALL.NFO"})
    EXPECT_TRUE(image.mtype(name) == test_support::read_file(build / "install-disk" / name)) << name;
  EXPECT_EQ(image.mtype("SELMASK.EXE").substr(0, 4), "\x7f" "ELF");
}

}  // namespace

namespace {

using namespace fat_test;

// The order of the system calls themselves: the image is locked before it
// is written, and the file's data, the two FAT copies and its entry are
// each synced before the next step.
TEST(FatFloppy, SystemCallsLockThenSyncBetweenTheSteps) {
  FatImage image(ImageKind{"none", fat::FatType::fat12, "true", 0, 0});
  test_support::write_file(image.scratch() / "T.TXT", "abc");
  test_support::ProgramRun run =
      image.sh("ASAN_OPTIONS=detect_leaks=0 strace -o trace.txt -e trace=pwrite64,fdatasync,fcntl " + tool +
               " disk.img T.TXT");  // no leak check under a tracer
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream trace(test_support::read_file(image.scratch() / "trace.txt"));
  // One letter a call: L lock, D the data, F a FAT sector, E the file's
  // final entry, S a sync, w any other write.
  std::string calls;
  for (std::string line; std::getline(trace, line);) {
    std::smatch write;
    if (line.find("F_OFD_SETLK") != std::string::npos) {
      calls += 'L';
    } else if (line.rfind("fdatasync", 0) == 0) {
      calls += 'S';
    } else if (std::regex_search(line, write, std::regex(R"re(pwrite64\(\d+, "(.*)"(\.\.\.)?, (\d+), (\d+)\))re"))) {
      uint64_t size = std::stoull(write[3]), offset = std::stoull(write[4]);
      if (write[1] == "abc")
        calls += 'D';
      else if (size == 512 && (offset == 512 || offset == 512 * 10))
        calls += 'F';
      else if (size == 32 && write[1].str().find("\\2\\0\\3\\0\\0\\0") != std::string::npos)
        calls += 'E';
      else
        calls += 'w';
    }
  }
  EXPECT_TRUE(std::regex_match(calls, std::regex("LwS+w?DS+FFS+ES+"))) << calls;
}

}  // namespace
