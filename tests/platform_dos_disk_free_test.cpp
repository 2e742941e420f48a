// Free disk space as DOS reports it, and the BIOS facts of the floppy
// drives.
#include "bios.h"
#include "platform_dos_fixture.h"
#include "test_hooks.h"

namespace {

// Checks the cluster figures that dos_disk_free gives and the floppy facts that the BIOS calls
// report, with drives mapped onto scratch folders. A test sets DOS_DRIVE_ or DOS_DISK_FREE_
// variables, calls dos_reset when the drive mapping has changed, and then compares the filled
// struct. The class has the same name as that struct, so the tests write ::DosDiskFree to reach
// the global one.
class DosDiskFree : public DosOnDriveC {
 protected:
  static uint64_t free_bytes(const ::DosDiskFree& f) {
    return uint64_t{f.bytes_per_sector} * f.sectors_per_cluster * f.available_clusters;
  }

  static void expect_dos_shape(const ::DosDiskFree& f) {
    EXPECT_EQ(f.bytes_per_sector, 512u);
    // The lower bound is needed beside the power-of-two test, because 0 would pass that test as
    // well. For 8 the mask gives 8 & 7 = 0, for 6 it gives 6 & 5 = 4.
    EXPECT_TRUE(f.sectors_per_cluster >= 1 && f.sectors_per_cluster <= 64 &&
                (f.sectors_per_cluster & (f.sectors_per_cluster - 1)) == 0)
        << f.sectors_per_cluster;
    EXPECT_LE(f.total_clusters, 65535u);
    EXPECT_LE(f.available_clusters, f.total_clusters);
  }
};

TEST_F(DosDiskFree, ReportedFigureRoundedToClusters) {
  const struct {
    const char* value;
    // The smallest power of two that keeps the count within 65535 clusters: 100000000 bytes are
    // 195312 whole sectors, 97656 clusters of two, still too many, and 48828 clusters of four.
    unsigned sectors_per_cluster;
    unsigned clusters;
  } cases[] = {
      {"16384", 1, 32},
      {"12345", 1, 24},  // 12288 bytes: whole clusters only
      {"0", 1, 0},
      {"511", 1, 0},
      {"33553920", 1, 65535},   // 65535 sectors still fit one a cluster
      {"33554432", 2, 32768},   // 32 MiB needs two
      {"100000000", 4, 48828},
      {"2147450880", 64, 65535},
      {"5368709120", 64, 65535},  // 5 GiB shows as the DOS maximum
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // No dos_reset follows, so the variable has to be read at the call.
    setenv("DOS_DISK_FREE_C", c.value, 1);
    ::DosDiskFree f{};
    dos_disk_free(3, &f);
    EXPECT_EQ(f.bytes_per_sector, 512u);
    EXPECT_EQ(f.sectors_per_cluster, c.sectors_per_cluster);
    EXPECT_EQ(f.available_clusters, c.clusters);
    EXPECT_GE(f.total_clusters, f.available_clusters);
    EXPECT_LE(f.total_clusters, 65535u);
  }
}

TEST_F(DosDiskFree, FigureThatIsNoNumberIsIgnored) {
  ::DosDiskFree host{};
  // The host's own figures are the baseline, taken before the variable is set. Available clusters
  // are left out of the comparison, since free space can change between two calls.
  dos_disk_free(3, &host);
  for (const char* value : {"", "abc", "-5", "12k", " 100"}) {
    SCOPED_TRACE(value);
    setenv("DOS_DISK_FREE_C", value, 1);
    ::DosDiskFree f{};
    dos_disk_free(3, &f);
    EXPECT_EQ(f.sectors_per_cluster, host.sectors_per_cluster);
    EXPECT_EQ(f.total_clusters, host.total_clusters);
  }
}

TEST_F(DosDiskFree, DriveNumbers) {
  map_drive('A', "floppy");
  setenv("DOS_DISK_FREE_A", "1024", 1);
  setenv("DOS_DISK_FREE_C", "2048", 1);
  map_drive_to('B', host("no-disk-here"));  // mapped, folder missing
  dos_reset();
  const struct {
    int drive;
    uint64_t bytes;  // 0xFFFF in sectors_per_cluster when ~0
  } cases[] = {
      {0, 2048},  // the current drive, C:
      {1, 1024},  {3, 2048},
      {2, ~uint64_t{0}},   // no disk in B:
      {4, ~uint64_t{0}},   // D: not mapped
      {35, ~uint64_t{0}},  // 'c' - 64: a lower-case letter is no drive
      {27, ~uint64_t{0}},  {-1, ~uint64_t{0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    ::DosDiskFree f{};
    dos_disk_free(c.drive, &f);
    if (c.bytes == ~uint64_t{0}) {
      EXPECT_EQ(f.sectors_per_cluster, 0xFFFFu);
    } else {
      EXPECT_EQ(free_bytes(f), c.bytes);
    }
  }
  // dos_set_drive counts from 0 for A:, while dos_disk_free counts from 1 and keeps 0 for the
  // current drive. The call that gave 2048 for C: now has to give A:'s 1024.
  ASSERT_EQ(dos_set_drive(0), 0);
  ::DosDiskFree f{};
  dos_disk_free(0, &f);
  EXPECT_EQ(free_bytes(f), 1024u);
}

TEST_F(DosDiskFree, HostFreeSpaceOfASmallDisk) {
  if (!mount_tmpfs("small", "64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  map_drive('D', "small");
  dos_reset();
  ::DosDiskFree before{};
  dos_disk_free(4, &before);
  expect_dos_shape(before);
  EXPECT_EQ(before.sectors_per_cluster, 1u);
  // 64 KiB are 128 sectors of 512 bytes, few enough for one sector a cluster.
  EXPECT_EQ(before.total_clusters, 128u);
  EXPECT_EQ(before.available_clusters, 128u);

  make_file("small/DATA", std::string(16384, 'd'));
  ::DosDiskFree after{};
  dos_disk_free(4, &after);
  EXPECT_EQ(after.available_clusters, 128u - 32u);
}

TEST_F(DosDiskFree, LargeHostDiskStaysWithinDosLimits) {
  ::DosDiskFree f{};
  dos_disk_free(26, &f);  // Z:, the host root
  expect_dos_shape(f);
  EXPECT_LE(free_bytes(f), uint64_t{2147450880});
}

TEST_F(DosDiskFree, FloppyDrivesInTheBios) {
  const struct {
    const char* name;
    bool a_mapped, a_present, b_mapped, b_present;
    // Bit 0 says that there is a floppy drive and bits 6 and 7 hold the number of drives less one,
    // so two drives give 0x0001 + 0x0040 = 0x0041.
    uint16_t equipment;
    int status_a, status_b;
  } cases[] = {
      {"no floppies", false, false, false, false, 0x0000, 0x80, 0x80},
      {"A: with a disk", true, true, false, false, 0x0001, 0x00, 0x80},
      {"A: without its folder", true, false, false, false, 0x0001, 0x80, 0x80},
      {"A: and B:", true, true, true, true, 0x0041, 0x00, 0x00},
      {"B: alone", false, false, true, false, 0x0001, 0x80, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_dos_environment();
    map_drive('C', "c");
    std::filesystem::remove_all(host("a"));
    std::filesystem::remove_all(host("b"));
    if (c.a_present) make_dir("a");
    if (c.b_present) make_dir("b");
    // map_drive would create the folder, and the case without one needs it missing.
    if (c.a_mapped) map_drive_to('A', host("a"));
    if (c.b_mapped) map_drive_to('B', host("b"));
    dos_reset();
    EXPECT_EQ(bios_equipment(), c.equipment);
    EXPECT_EQ(bios_disk_status(0), c.status_a);
    EXPECT_EQ(bios_disk_status(1), c.status_b);
  }
  EXPECT_EQ(bios_disk_status(2), 0x80);
}

TEST_F(DosDiskFree, DiskInsertedLaterIsSeen) {
  map_drive_to('A', host("a"));
  dos_reset();
  EXPECT_EQ(bios_disk_status(0), 0x80);
  make_dir("a");
  // There is no reset in between: the status has to follow the folder as it is at the call.
  EXPECT_EQ(bios_disk_status(0), 0);
}

}  // namespace
