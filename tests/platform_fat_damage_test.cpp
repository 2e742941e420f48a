// Damage found after the image opened (a chain that loops, leaves the
// volume or runs into a free cluster, a length beyond the chain, a
// directory that loops) is a read error: no crash, and nothing at all is
// written, along the damaged chain or elsewhere.
#include <gtest/gtest.h>

#include <cstring>

#include "byte_order.h"
#include "platform_fat_fixture.h"

namespace {

using namespace fat_test;

// The FAT16 image's fields the damage is made with, from its boot sector.
struct Fat16Bytes {
  std::string& bytes;
  uint32_t fat_offset() const { return fat::le16(raw() + 14) * 512u; }
  uint32_t fat_size() const { return fat::le16(raw() + 22) * 512u; }
  // The FAT copies lie back to back behind the reserved sectors, and a FAT16 root directory starts
  // where the last copy ends.
  uint32_t root_offset() const { return fat_offset() + raw()[16] * fat_size(); }
  uint8_t* raw() const { return reinterpret_cast<uint8_t*>(bytes.data()); }
  void set_fat(uint32_t cluster, uint32_t value) {
    // Each FAT copy gets the value, so the damage is not a mere difference between the copies. An
    // entry takes two bytes: cluster 5 is at byte 10 of a copy.
    for (int copy = 0; copy < raw()[16]; ++copy) fat::put_le16(raw() + fat_offset() + copy * fat_size() + cluster * 2, value);
  }
  // The 32-byte entry of an 11-byte stored name in the directory at offset.
  uint8_t* entry(uint32_t dir_offset, const char* stored) {
    // The name has to be present, in upper case and padded with blanks to 11 bytes: a match is the
    // loop's only way out.
    for (uint32_t at = dir_offset;; at += 32)
      if (std::memcmp(raw() + at, stored, 11) == 0) return raw() + at;
  }
  uint32_t cluster_offset(uint32_t cluster) const {
    uint32_t bpc = raw()[13] * 512u;
    // Data clusters are numbered from 2 and start behind the root directory's 32-byte entries;
    // with clusters of 2048 bytes, cluster 5 lies 3 * 2048 = 6144 bytes into the data area.
    return root_offset() + fat::le16(raw() + 17) * 32u + (cluster - 2) * bpc;
  }
};

// The low 16 bits of the start cluster, which is all of it on FAT16.
uint32_t first_cluster(const uint8_t* entry) { return fat::le16(entry + 26); }

struct Damage {
  const char* label;
  std::function<void(Fat16Bytes&)> make;
  const char* damaged_file;  // the file whose reads must fail
};
void PrintTo(const Damage& d, std::ostream* out) { *out << d.label; }

class DamagedImages : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedImages, AreReadErrorsAndNothingIsWritten) {
  FatImage image(whole_disk_fat16);
  ASSERT_EQ(image.sh("mmd -i " + image.mtools_image() + " ::SUB ::SUB/INNER").status, 0);
  image.put("A.BIN", pattern(5000));  // three clusters of 2048 bytes
  image.put("SUB/B.TXT", "b");
  image.put("GOOD.TXT", "good");
  std::string bytes = image.bytes();
  Fat16Bytes fat16{bytes};
  ASSERT_EQ(fat16.raw()[13], 4) << "the cases assume clusters of 2048 bytes";
  // The damage is made in memory and written out before the volume is opened, so the open has to
  // succeed and the later calls have to find it.
  GetParam().make(fat16);
  test_support::write_file(image.path(), bytes);

  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(read_all(*volume, "GOOD.TXT"), "good");  // the rest of the volume still reads
  std::string damaged = GetParam().damaged_file;
  EXPECT_EQ(read_all(*volume, damaged), "<error>");
  std::unique_ptr<fat::File> file;
  EXPECT_EQ(volume->open_file(damaged, true, &file), fat::Status::damaged);
  EXPECT_EQ(volume->remove(damaged), fat::Status::damaged);
  EXPECT_EQ(volume->replace("GOOD.TXT", damaged), fat::Status::damaged);
  // Closing the volume first lets the comparison also catch anything written at the close.
  volume.reset();
  EXPECT_TRUE(image.bytes() == bytes) << "the image was written to";
}

INSTANTIATE_TEST_SUITE_P(
    Fat, DamagedImages,
    ::testing::Values(
        Damage{"chain_loops_back",
               [](Fat16Bytes& f) {
                 uint32_t c = first_cluster(f.entry(f.root_offset(), "A       BIN"));
                 // The 5000 bytes need three clusters, but the chain now runs c, c + 1, c:
                 // followed blindly, it would give the first cluster again as the third.
                 f.set_fat(c + 1, c);
               },
               "A.BIN"},
        Damage{"chain_loops_on_itself",
               [](Fat16Bytes& f) {
                 uint32_t c = first_cluster(f.entry(f.root_offset(), "A       BIN"));
                 f.set_fat(c, c);
               },
               "A.BIN"},
        Damage{"chain_leaves_the_volume",
               [](Fat16Bytes& f) {
                 uint32_t c = first_cluster(f.entry(f.root_offset(), "A       BIN"));
                 // 0xFFF0 is below the end marks, which start at 0xFFF8, so it counts as a link;
                 // yet 32 MiB in clusters of 2048 bytes hold fewer than 16384 clusters.
                 f.set_fat(c + 1, 0xFFF0);
               },
               "A.BIN"},
        Damage{"chain_runs_into_a_free_cluster",
               [](Fat16Bytes& f) {
                 uint32_t c = first_cluster(f.entry(f.root_offset(), "A       BIN"));
                 f.set_fat(c + 1, 0);
               },
               "A.BIN"},
        Damage{"length_beyond_the_chain",
               [](Fat16Bytes& f) { fat::put_le32(f.entry(f.root_offset(), "A       BIN") + 28, 100000); },
               "A.BIN"},
        Damage{"first_cluster_outside",
               [](Fat16Bytes& f) { fat::put_le16(f.entry(f.root_offset(), "A       BIN") + 26, 0xFFF0); },
               "A.BIN"},
        Damage{"directory_chain_loops",
               [](Fat16Bytes& f) {
                 uint32_t c = first_cluster(f.entry(f.root_offset(), "SUB        "));
                 // B.TXT is listed in the cluster that is read first, so finding its name is not
                 // enough to pass: the loop behind it has to be noticed too.
                 f.set_fat(c, c);
               },
               "SUB\\B.TXT"},
        Damage{"directory_leads_back_to_its_parent",
               [](Fat16Bytes& f) {
                 uint32_t sub = first_cluster(f.entry(f.root_offset(), "SUB        "));
                 // With INNER starting at SUB's cluster, SUB\INNER\INNER is SUB again and B.TXT
                 // could be found there; the path must fail all the same.
                 fat::put_le16(f.entry(f.cluster_offset(sub), "INNER      ") + 26, sub);
               },
               "SUB\\INNER\\INNER\\B.TXT"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FatDamage, ALoopingDirectoryIsNoPlaceForNewFiles) {
  FatImage image(whole_disk_fat16);
  ASSERT_EQ(image.sh("mmd -i " + image.mtools_image() + " ::SUB").status, 0);
  std::string bytes = image.bytes();
  Fat16Bytes fat16{bytes};
  uint32_t c = first_cluster(fat16.entry(fat16.root_offset(), "SUB        "));
  fat16.set_fat(c, c);
  test_support::write_file(image.path(), bytes);
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  std::vector<fat::EntryInfo> listing;
  EXPECT_EQ(volume->list("SUB", &listing), fat::Status::damaged);
  // SUB's cluster has free entries, yet neither a file nor a directory may be added while its
  // chain loops.
  EXPECT_EQ(write_new(*volume, "SUB\\NEW.TXT", "x"), fat::Status::damaged);
  EXPECT_EQ(volume->make_directory("SUB\\D"), fat::Status::damaged);
  EXPECT_EQ(volume->rename("SUB", "OTHER"), fat::Status::ok);  // the entry itself is sound
  volume.reset();
  EXPECT_NE(image.mdir().find("OTHER"), std::string::npos);
}

}  // namespace
