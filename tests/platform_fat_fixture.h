// FAT images made and checked by the real tools: mkfs.fat (and sfdisk for
// partition tables) makes them, mtools puts files in and reads them back,
// fsck.fat -n judges the file system after every change.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "posix_image_file.h"
#include "support/files.h"
#include "support/run_program.h"
#include "volume.h"

namespace fat_test {

namespace fs = std::filesystem;
using test_support::ProgramRun;

// The kinds of image the tests make: where the volume lies and what
// mkfs.fat is asked for.
struct ImageKind {
  const char* label;
  fat::FatType type;
  // Shell commands run in the scratch directory that make "disk.img".
  const char* make;
  uint64_t volume_offset;  // where mtools and fsck.fat find the volume
  unsigned partition;      // as Volume::open takes it
};

inline void PrintTo(const ImageKind& kind, std::ostream* out) { *out << kind.label; }

inline const ImageKind floppy_fat12{"floppy_fat12", fat::FatType::fat12,
                                    "mkfs.fat -C disk.img 1440", 0, 0};
inline const ImageKind whole_disk_fat12{"whole_disk_fat12_4mib", fat::FatType::fat12,
                                        "mkfs.fat -F 12 -C disk.img 4096", 0, 0};
inline const ImageKind whole_disk_fat16{"whole_disk_fat16", fat::FatType::fat16,
                                        "mkfs.fat -F 16 -C disk.img 32768", 0, 0};
inline const ImageKind whole_disk_fat32{"whole_disk_fat32", fat::FatType::fat32,
                                        "mkfs.fat -F 32 -s 1 -C disk.img 66000", 0, 0};
inline const ImageKind partitioned_fat16{
    "partitioned_fat16", fat::FatType::fat16,
    "truncate -s 41M disk.img && echo 'start=2048, size=81920, type=6' | sfdisk -q disk.img && "
    "mkfs.fat -F 16 --offset 2048 disk.img 40960",
    2048 * 512, 0};
// The second partition, FAT32, behind a first one that is not FAT.
inline const ImageKind second_partition_fat32{
    "second_partition_fat32", fat::FatType::fat32,
    "truncate -s 72M disk.img && printf 'start=2048, size=2048, type=83\\nstart=4096, size=141312, type=c\\n' | "
    "sfdisk -q disk.img && mkfs.fat -F 32 -s 1 --offset 4096 disk.img 70656",
    4096 * 512, 2};
// A fixed VHD: a FAT16 disk followed by the 512-byte footer.
inline const ImageKind fixed_vhd_fat16{
    "fixed_vhd_fat16", fat::FatType::fat16,
    "mkfs.fat -F 16 -C disk.img 16384 && "
    "{ printf 'conectix\\0\\0\\0\\2\\0\\1\\0\\0\\377\\377\\377\\377\\377\\377\\377\\377'; "
    "head -c 36 /dev/zero; printf '\\0\\0\\0\\2'; head -c 448 /dev/zero; } >> disk.img",
    0, 0};

// A disk laid out as DOS lays one out: partition 1 (FAT12, 4 MiB), the
// kind's volume, and partition 2 (FAT16, 10 MiB) of one image.
inline const ImageKind two_partitions{
    "two_partitions", fat::FatType::fat12,
    "truncate -s 16M disk.img && printf 'start=2048, size=8192, type=1\\nstart=10240, size=20480, type=6\\n' | "
    "sfdisk -q disk.img && mkfs.fat --offset 2048 disk.img 4096 && mkfs.fat -F 16 -s 1 --offset 10240 disk.img 10240",
    2048 * 512, 1};
inline constexpr uint64_t two_partitions_second_offset = 10240 * 512;

inline const ImageKind all_kinds[] = {floppy_fat12,       whole_disk_fat12,      whole_disk_fat16, whole_disk_fat32,
                                      partitioned_fat16, second_partition_fat32, fixed_vhd_fat16};

// One image in a scratch directory, with the tools pointed at its volume.
class FatImage {
 public:
  explicit FatImage(const ImageKind& kind) : kind_(kind) {
    ProgramRun run = sh(kind.make);
    if (run.status != 0) ADD_FAILURE() << "making the image failed: " << run.err;
  }

  fs::path path() const { return scratch_ / "disk.img"; }
  std::string bytes() const { return test_support::read_file(path()); }
  const ImageKind& kind() const { return kind_; }

  ProgramRun sh(const std::string& command) const {
    static int runs = 0;
    return test_support::run_program({"/bin/sh", "-c", command},
                                     {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"MTOOLS_SKIP_CHECK", "1"},
                                      {"MTOOLS_NO_VFAT", "0"}, {"LC_ALL", "C"}},
                                     scratch_.root(), scratch_ / ("run" + std::to_string(++runs)));
  }

  // The mtools name of the image: the offset of the volume after "@@".
  std::string mtools_image() const {
    return "disk.img@@" + std::to_string(kind_.volume_offset);
  }
  ProgramRun mtools(const std::string& tool_and_args) const {
    return sh(tool_and_args.substr(0, tool_and_args.find(' ')) + " -i " + mtools_image() +
              tool_and_args.substr(tool_and_args.find(' ')));
  }
  // A file put in by mcopy, its DOS path with '/' ("DIR/NAME.EXT").
  void put(const std::string& dos_path, const std::string& bytes) {
    test_support::write_file(scratch_ / "put.bin", bytes);
    ProgramRun run = mtools("mcopy -o put.bin ::" + quoted(dos_path));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::string mtype(const std::string& dos_path) const {
    fs::remove(scratch_ / "got.bin");
    ProgramRun run = mtools("mcopy -n ::" + quoted(dos_path) + " got.bin");
    if (run.status != 0) return "<mcopy failed: " + run.err + ">";
    return test_support::read_file(scratch_ / "got.bin");
  }
  std::string mdir(const std::string& dos_dir = "") const {
    return mtools("mdir -a ::" + quoted(dos_dir)).out;
  }
  // The short and long names of a directory, one "SHORT.EXT long name" a
  // line (mdir's listing without sizes and dates).
  std::string names(const std::string& dos_dir = "") const {
    std::istringstream in(mdir(dos_dir));
    std::string line, out;
    while (std::getline(in, line)) {
      if (line.size() < 13 || line[0] == ' ' || line.rfind("Directory", 0) == 0) continue;
      out += line + "\n";
    }
    return out;
  }

  // The 8.3 names of a directory as mdir shows them, "NAME     EXT;" each
  // (mtools shows in lower case what a case flag marks so).
  std::string short_names(const std::string& dos_dir = "") const {
    std::string shorts;
    for (std::string all = names(dos_dir); !all.empty(); all.erase(0, all.find('\n') + 1))
      shorts += all.substr(0, 12) + ";";
    return shorts;
  }

  // fsck.fat -n's report on the volume (the partition copied out first).
  ProgramRun fsck() const {
    std::string source = "disk.img";
    if (kind_.volume_offset != 0) {
      sh("dd if=disk.img of=volume.img bs=512 skip=" + std::to_string(kind_.volume_offset / 512) +
         " status=none");
      source = "volume.img";
    } else if (kind_.label == std::string(fixed_vhd_fat16.label)) {
      sh("head -c $(( $(stat -c %s disk.img) - 512 )) disk.img > volume.img");
      source = "volume.img";
    }
    return sh("fsck.fat -n " + source);
  }

  std::unique_ptr<fat::Volume> open(std::string* reason) const {
    auto device = fat::PosixImageFile::open(path().string(), reason);
    if (!device) return nullptr;
    return fat::Volume::open(std::move(device), kind_.partition, reason);
  }
  std::unique_ptr<fat::Volume> open() const {
    std::string reason;
    auto volume = open(&reason);
    EXPECT_NE(volume, nullptr) << reason;
    return volume;
  }

  test_support::ScratchDir& scratch() { return scratch_; }

 private:
  static std::string quoted(const std::string& text) { return "'" + text + "'"; }
  ImageKind kind_;
  test_support::ScratchDir scratch_{"fat-test-"};
};

// The lines of a fsck.fat -n report other than its version and its
// summary: what it found. It exits 0 for some findings (a long name whose
// checksum no longer matches its entry), so its words are read.
inline std::string fsck_findings(const ProgramRun& report) {
  static const std::regex quiet(R"(fsck\.fat \d.*|\S+: \d+ files, \d+/\d+ clusters|)");
  std::istringstream in(report.out + report.err);
  std::string line, found;
  while (std::getline(in, line))
    if (!std::regex_match(line, quiet)) found += line + "\n";
  return found;
}

// fsck.fat -n found nothing at all.
#define EXPECT_FSCK_CLEAN(image)                                          \
  do {                                                                    \
    test_support::ProgramRun check_ = (image).fsck();                     \
    EXPECT_EQ(check_.status, 0) << check_.out << check_.err;              \
    EXPECT_EQ(fat_test::fsck_findings(check_), "");                       \
  } while (0)

// Bytes of a given length that differ from block to block, so a cluster
// read from the wrong place shows.
inline std::string pattern(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 16);
  }
  return bytes;
}

// A whole file read through the volume; "<error>" when that fails.
inline std::string read_all(fat::Volume& volume, const std::string& path) {
  std::unique_ptr<fat::File> file;
  if (volume.open_file(path, false, &file) != fat::Status::ok) return "<error>";
  std::string bytes(file->length(), '\0');
  if (file->read(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) return "<error>";
  return bytes;
}

inline fat::Status write_new(fat::Volume& volume, const std::string& path, const std::string& bytes) {
  std::unique_ptr<fat::File> file;
  fat::Status status = volume.create(path, &file);
  if (status != fat::Status::ok) return status;
  if (file->write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) return fat::Status::disk_full;
  return file->commit();
}

}  // namespace fat_test
