// Volumes of every kind of image the real tools make: the FAT type found
// by the cluster count, files written by mtools read back here, files and
// directories written here read back by mtools, free space as fsck.fat
// counts it, and fsck.fat -n clean after every change.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "platform_fat_fixture.h"

namespace {

using namespace fat_test;

class EveryImageKind : public ::testing::TestWithParam<ImageKind> {};

TEST_P(EveryImageKind, ReadsWhatMtoolsWrote) {
  FatImage image(GetParam());
  ASSERT_EQ(image.sh("mmd -i " + image.mtools_image() + " ::DOS").status, 0);
  const std::string qbasic = pattern(70001, 3);
  image.put("DOS/QBASIC.EXE", qbasic);
  image.put("README.TXT", "hello\r\n");
  image.put("EMPTY", "");

  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->geometry().type, GetParam().type);
  EXPECT_EQ(read_all(*volume, "dos\\qbasic.exe"), qbasic);  // any case, either separator
  EXPECT_EQ(read_all(*volume, "/DOS/QBASIC.EXE"), qbasic);
  EXPECT_EQ(read_all(*volume, "README.TXT"), "hello\r\n");
  EXPECT_EQ(read_all(*volume, "EMPTY"), "");
  EXPECT_EQ(read_all(*volume, "DOS\\..\\DOS\\.\\QBASIC.EXE"), qbasic);

  fat::EntryInfo info;
  EXPECT_EQ(volume->stat("DOS", &info), fat::Status::ok);
  EXPECT_TRUE(info.is_directory());
  EXPECT_EQ(volume->stat("NOPE.TXT", &info), fat::Status::not_found);
  EXPECT_EQ(volume->stat("NODIR\\QBASIC.EXE", &info), fat::Status::path_not_found);
  EXPECT_EQ(volume->stat("README.TXT\\X", &info), fat::Status::path_not_found);

  std::vector<fat::EntryInfo> listing;
  ASSERT_EQ(volume->list("DOS", &listing), fat::Status::ok);
  std::vector<std::string> names;
  for (const auto& entry : listing) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "QBASIC.EXE"}));
  EXPECT_EQ(listing[2].size, qbasic.size());
}

TEST_P(EveryImageKind, WritesWhatMtoolsReads) {
  FatImage image(GetParam());
  const std::string big = pattern(300007, 5);
  {
    auto volume = image.open();
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->make_directory("DOS"), fat::Status::ok);
    ASSERT_EQ(volume->make_directory("dos\\sub"), fat::Status::ok);
    EXPECT_EQ(write_new(*volume, "dos\\qbasic.exe", big), fat::Status::ok);
    EXPECT_EQ(write_new(*volume, "DOS\\SUB\\TINY.TXT", "x"), fat::Status::ok);
    EXPECT_EQ(write_new(*volume, "EMPTY.DAT", ""), fat::Status::ok);
    // Written in pieces that cross clusters, with a seek back that
    // overwrites in place.
    std::unique_ptr<fat::File> file;
    ASSERT_EQ(volume->create("PIECES.BIN", &file), fat::Status::ok);
    const std::string whole = pattern(9000, 7);
    for (size_t at = 0; at < whole.size(); at += 1000) file->write(whole.data() + at, 1000);
    file->seek(511);
    file->write("ABC", 3);
    ASSERT_EQ(file->commit(), fat::Status::ok);
    EXPECT_EQ(file->length(), whole.size());
  }
  EXPECT_EQ(image.mtype("DOS/QBASIC.EXE"), big);
  EXPECT_EQ(image.mtype("DOS/SUB/TINY.TXT"), "x");
  EXPECT_EQ(image.mtype("EMPTY.DAT"), "");
  std::string expected = pattern(9000, 7);
  expected.replace(511, 3, "ABC");
  EXPECT_EQ(image.mtype("PIECES.BIN"), expected);
  EXPECT_NE(image.mdir("DOS/SUB").find("TINY     TXT"), std::string::npos) << image.mdir("DOS/SUB");
  EXPECT_FSCK_CLEAN(image);
}

TEST_P(EveryImageKind, FreeSpaceIsWhatFsckCounts) {
  FatImage image(GetParam());
  image.put("ONE.BIN", pattern(40000));
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(write_new(*volume, "TWO.BIN", pattern(20000)), fat::Status::ok);
  fat::SpaceInfo space = volume->free_space();
  volume.reset();
  // "disk.img: 2 files, 61/2847 clusters"
  std::smatch counts;
  test_support::ProgramRun check = image.fsck();
  EXPECT_EQ(check.status, 0) << check.out;
  std::string report = check.out;
  ASSERT_TRUE(std::regex_search(report, counts, std::regex(R"((\d+)/(\d+) clusters)"))) << report;
  uint32_t used = static_cast<uint32_t>(std::stoul(counts[1]));
  EXPECT_EQ(space.total_clusters, std::stoul(counts[2]));
  EXPECT_EQ(space.free_clusters, space.total_clusters - used);
}

TEST_P(EveryImageKind, TruncateAndRemoveGiveTheClustersBack) {
  FatImage image(GetParam());
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  uint32_t empty = volume->free_space().free_clusters;
  ASSERT_EQ(write_new(*volume, "A.BIN", pattern(50000)), fat::Status::ok);
  {
    std::unique_ptr<fat::File> file;
    ASSERT_EQ(volume->open_file("A.BIN", true, &file), fat::Status::ok);
    ASSERT_EQ(file->truncate(1000), fat::Status::ok);
    ASSERT_EQ(file->commit(), fat::Status::ok);
  }
  uint32_t bpc = volume->geometry().bytes_per_cluster();
  EXPECT_EQ(volume->free_space().free_clusters, empty - (1000 + bpc - 1) / bpc);
  EXPECT_EQ(read_all(*volume, "A.BIN"), pattern(50000).substr(0, 1000));
  volume.reset();
  EXPECT_EQ(image.mtype("A.BIN"), pattern(50000).substr(0, 1000));
  EXPECT_FSCK_CLEAN(image);

  volume = image.open();
  ASSERT_EQ(volume->remove("A.BIN"), fat::Status::ok);
  EXPECT_EQ(volume->free_space().free_clusters, empty);
  fat::EntryInfo info;
  EXPECT_EQ(volume->stat("A.BIN", &info), fat::Status::not_found);
  volume.reset();
  EXPECT_FSCK_CLEAN(image);
}

// A new entry's creation date and time and its access date are those of
// its write, not zero (which DOS shows as 00-00-1980): files, a
// directory and its "." and "..", in the root and in a folder.
TEST_P(EveryImageKind, NewEntriesAreDatedWhenTheyAreMade) {
  FatImage image(GetParam());
  {
    auto volume = image.open();
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->make_directory("DIR"), fat::Status::ok);
    ASSERT_EQ(write_new(*volume, "ROOT.TXT", "r"), fat::Status::ok);
    ASSERT_EQ(write_new(*volume, "DIR\\INSIDE.TXT", "i"), fat::Status::ok);
  }
  const std::string bytes = image.bytes();
  // Each name is in the image once; the directory's "." and ".." are the
  // only ones (the root has none).
  for (const char* name : {"DIR        \x10", "ROOT    TXT", "INSIDE  TXT", ".          \x10", "..         \x10"}) {
    SCOPED_TRACE(name);
    size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    const auto* slot = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    const uint16_t time = fat::le16(slot + 22), date = fat::le16(slot + 24);
    EXPECT_NE(date, 0);
    EXPECT_EQ(fat::le16(slot + 14), time) << "creation time";
    EXPECT_EQ(fat::le16(slot + 16), date) << "creation date";
    EXPECT_EQ(fat::le16(slot + 18), date) << "access date";
  }
  EXPECT_FSCK_CLEAN(image);
}

INSTANTIATE_TEST_SUITE_P(Fat, EveryImageKind, ::testing::ValuesIn(all_kinds),
                         [](const auto& info) { return std::string(info.param.label); });

// A directory that outgrows its first cluster (and FAT12/16's fixed root
// that cannot grow).
TEST(FatDirectories, GrowBeyondOneClusterAndTheFixedRootFills) {
  FatImage image(floppy_fat12);  // one 512-byte cluster: 16 entries
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(volume->make_directory("MANY"), fat::Status::ok);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(write_new(*volume, "MANY\\F" + std::to_string(i) + ".TXT", std::to_string(i)), fat::Status::ok) << i;
  fat::Status status = fat::Status::ok;
  int made = 0;
  while (status == fat::Status::ok && made < 300) status = write_new(*volume, "R" + std::to_string(made++), "");
  EXPECT_EQ(status, fat::Status::directory_full);
  EXPECT_EQ(made - 1, 224 - 1);  // 224 root slots, one taken by MANY
  volume.reset();
  for (int i = 0; i < 40; i += 13) EXPECT_EQ(image.mtype("MANY/F" + std::to_string(i) + ".TXT"), std::to_string(i));
  EXPECT_FSCK_CLEAN(image);
}

TEST(FatFiles, AFullDiskTakesWhatFitsAndStaysConsistent) {
  FatImage image(floppy_fat12);
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  std::unique_ptr<fat::File> file;
  ASSERT_EQ(volume->create("HUGE.BIN", &file), fat::Status::ok);
  const std::string bytes = pattern(2 * 1024 * 1024);
  int64_t put = file->write(bytes.data(), bytes.size());
  uint64_t room = static_cast<uint64_t>(volume->geometry().cluster_count) * 512;
  EXPECT_EQ(static_cast<uint64_t>(put), room);
  EXPECT_EQ(file->write("x", 1), 0);
  EXPECT_EQ(volume->free_space().free_clusters, 0u);
  EXPECT_EQ(write_new(*volume, "MORE.BIN", "y"), fat::Status::disk_full);
  ASSERT_EQ(file->commit(), fat::Status::ok);
  file.reset();
  volume.reset();
  EXPECT_EQ(image.mtype("HUGE.BIN"), bytes.substr(0, room));
  EXPECT_FSCK_CLEAN(image);
}

TEST(FatFiles, WritingPastTheEndFillsTheGapWithZeros) {
  FatImage image(whole_disk_fat16);
  image.put("OLD.BIN", pattern(8192, 9));  // leaves its bytes in clusters freed below
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(volume->remove("OLD.BIN"), fat::Status::ok);
  std::unique_ptr<fat::File> file;
  ASSERT_EQ(volume->create("GAP.BIN", &file), fat::Status::ok);
  file->write("ab", 2);
  file->seek(5000);
  file->write("cd", 2);
  ASSERT_EQ(file->truncate(6000), fat::Status::ok);
  ASSERT_EQ(file->commit(), fat::Status::ok);
  std::string expected = "ab" + std::string(4998, '\0') + "cd" + std::string(998, '\0');
  EXPECT_EQ(read_all(*volume, "GAP.BIN"), expected);
  file.reset();
  volume.reset();
  EXPECT_EQ(image.mtype("GAP.BIN"), expected);
  EXPECT_FSCK_CLEAN(image);
}

}  // namespace

namespace {

using namespace fat_test;

// Handles on one file share its length and chain, and follow it when it
// is renamed or replaces another while open.
TEST(FatOpenFiles, HandlesShareTheFileAndFollowItsName) {
  FatImage image(whole_disk_fat16);
  image.put("OLD.EXE", pattern(7000, 1));
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(volume->make_directory("SUB"), fat::Status::ok);
  const std::string first = pattern(3000, 2), second = pattern(5000, 3);

  std::unique_ptr<fat::File> writer, reader, old_reader;
  ASSERT_EQ(volume->create("WORK.$$$", &writer), fat::Status::ok);
  ASSERT_EQ(volume->open_file("WORK.$$$", false, &reader), fat::Status::ok);
  ASSERT_EQ(writer->write(first.data(), first.size()), static_cast<int64_t>(first.size()));
  EXPECT_EQ(reader->length(), first.size());
  std::string seen(first.size(), '\0');
  EXPECT_EQ(reader->read(seen.data(), seen.size()), static_cast<int64_t>(seen.size()));
  EXPECT_EQ(seen, first);

  ASSERT_EQ(volume->rename("WORK.$$$", "SUB\\WORK.TMP"), fat::Status::ok);
  ASSERT_EQ(writer->write(second.data(), second.size()), static_cast<int64_t>(second.size()));
  ASSERT_EQ(writer->commit(), fat::Status::ok);
  EXPECT_EQ(read_all(*volume, "SUB\\WORK.TMP"), first + second);

  ASSERT_EQ(volume->open_file("OLD.EXE", false, &old_reader), fat::Status::ok);
  ASSERT_EQ(volume->replace("SUB\\WORK.TMP", "OLD.EXE"), fat::Status::ok);
  char byte;
  EXPECT_EQ(old_reader->read(&byte, 1), -1) << "the replaced file's clusters are free now";
  ASSERT_EQ(writer->write("!", 1), 1);  // the work file's handle now writes OLD.EXE
  writer.reset();
  reader.reset();
  old_reader.reset();
  volume.reset();
  EXPECT_EQ(image.mtype("OLD.EXE"), first + second + "!");
  EXPECT_EQ(image.short_names(), "OLD      EXE;SUB         ;");
  EXPECT_EQ(image.short_names("SUB"), ".           ;..          ;");
  EXPECT_FSCK_CLEAN(image);
}

}  // namespace

namespace {

using namespace fat_test;

TEST(FatOpenFiles, AFileDeletedWhileOpenLeavesItsSlotToTheNextFile) {
  FatImage image(floppy_fat12);
  image.put("A.TXT", "a");
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  std::unique_ptr<fat::File> stale;
  ASSERT_EQ(volume->open_file("A.TXT", true, &stale), fat::Status::ok);
  ASSERT_EQ(volume->remove("A.TXT"), fat::Status::ok);
  EXPECT_EQ(stale->write("zz", 2), -1);
  ASSERT_EQ(write_new(*volume, "B.TXT", "b"), fat::Status::ok);  // in A.TXT's old slot
  stale.reset();
  volume.reset();
  EXPECT_EQ(image.mtype("B.TXT"), "b");
  EXPECT_EQ(image.short_names(), "B        TXT;");
  EXPECT_FSCK_CLEAN(image);
}

}  // namespace
