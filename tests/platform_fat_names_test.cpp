// Names on a FAT volume: 8.3 only and stored upper case, found in any
// case; long names written by other systems are read past and go with
// their file when it is deleted, renamed or replaced (mdir then shows no
// long name left over, fsck.fat no orphan).
#include <gtest/gtest.h>

#include "platform_fat_fixture.h"
#include "short_name.h"

namespace {

using namespace fat_test;

TEST(FatShortNames, StoredFormOfTypedNames) {
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"qbasic.exe", "QBASIC  EXE"}, {"A", "A          "},     {"README.", "README     "},
      {"12345678.123", "12345678123"}, {"~$!.{}_", "~$!     {}_"}, {"..", "..         "},
      {"", nullptr},                   {"123456789", nullptr},  {"A.1234", nullptr},
      {"A.B.C", nullptr},              {"A B", nullptr},        {"A*.TXT", nullptr},
      {"A?", nullptr},                 {".TXT", nullptr},       {"A+B", nullptr},
      {"A\\B", nullptr},
  };
  for (const Case& c : cases) {
    fat::ShortName name;
    bool made = fat::make_short_name(c.typed, &name);
    EXPECT_EQ(made, c.stored != nullptr) << c.typed;
    if (made && c.stored) {
      EXPECT_EQ(std::string(name.begin(), name.end()), c.stored) << c.typed;
    }
  }
  // A first character 0xE5 is stored as 0x05, so it does not read as a
  // deleted entry, and shown as itself.
  fat::ShortName name;
  ASSERT_TRUE(fat::make_short_name("\xE5X.TXT", &name));
  EXPECT_EQ(name[0], 0x05);
  EXPECT_EQ(fat::display_name(name), "\xE5X.TXT");
}

TEST(FatNames, NewNamesAreUpperCaseAndLowerCaseOnesAreFound) {
  FatImage image(whole_disk_fat16);
  image.put("lower.txt", "l");  // mtools keeps the case in a flag, the name upper case
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(read_all(*volume, "LOWER.TXT"), "l");
  EXPECT_EQ(write_new(*volume, "new.txt", "n"), fat::Status::ok);
  EXPECT_EQ(write_new(*volume, "NEW.TXT", "again"), fat::Status::exists);
  EXPECT_EQ(write_new(*volume, "LONGNAME123.TXT", ""), fat::Status::invalid_name);
  EXPECT_EQ(write_new(*volume, "NODIR\\A.TXT", ""), fat::Status::path_not_found);
  EXPECT_EQ(volume->make_directory("new.txt"), fat::Status::exists);
  volume.reset();
  EXPECT_EQ(image.short_names(), "lower    txt;NEW      TXT;") << image.mdir();
  EXPECT_FSCK_CLEAN(image);
}

// Each operation on a file that carries a long name, and what the
// directory must list afterwards.
struct LongNameCase {
  const char* label;
  std::function<fat::Status(fat::Volume&)> operation;
  const char* remaining;  // the short names left in the root, in order
};
void PrintTo(const LongNameCase& c, std::ostream* out) { *out << c.label; }

class LongNames : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(LongNames, GoWithTheirFile) {
  FatImage image(whole_disk_fat32);
  ASSERT_EQ(image.sh("mmd -i " + image.mtools_image() + " ::SUB").status, 0);
  image.put("Long File Name.txt", "long");
  image.put("Another Long One.bin", "work");
  ASSERT_NE(image.mdir().find("Long File Name.txt"), std::string::npos) << image.mdir();
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(read_all(*volume, "longfi~1.txt"), "long");
  EXPECT_EQ(read_all(*volume, "Long File Name.txt"), "<error>");  // long names are not looked up
  ASSERT_EQ(GetParam().operation(*volume), fat::Status::ok);
  volume.reset();
  std::string listing = image.mdir() + image.mdir("SUB");
  EXPECT_EQ(listing.find("Long File Name"), std::string::npos) << listing;
  EXPECT_EQ(image.short_names(), GetParam().remaining);
  EXPECT_FSCK_CLEAN(image);
}

INSTANTIATE_TEST_SUITE_P(
    Fat, LongNames,
    ::testing::Values(
        LongNameCase{"deleted", [](fat::Volume& v) { return v.remove("LONGFI~1.TXT"); },
                     "SUB         ;ANOTHE~1 BIN;"},
        LongNameCase{"renamed_in_place", [](fat::Volume& v) { return v.rename("LONGFI~1.TXT", "SHORT.TXT"); },
                     "SUB         ;SHORT    TXT;ANOTHE~1 BIN;"},
        LongNameCase{"moved_to_another_directory",
                     [](fat::Volume& v) { return v.rename("LONGFI~1.TXT", "SUB\\MOVED.TXT"); },
                     "SUB         ;ANOTHE~1 BIN;"},
        LongNameCase{"replaced_by_a_work_file_with_a_long_name",
                     [](fat::Volume& v) { return v.replace("ANOTHE~1.BIN", "LONGFI~1.TXT"); },
                     "SUB         ;LONGFI~1 TXT;"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FatRename, RefusesWhatDosRefuses) {
  FatImage image(whole_disk_fat16);
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(volume->make_directory("A"), fat::Status::ok);
  ASSERT_EQ(volume->make_directory("A\\B"), fat::Status::ok);
  ASSERT_EQ(write_new(*volume, "F.TXT", "f"), fat::Status::ok);
  ASSERT_EQ(write_new(*volume, "G.TXT", "g"), fat::Status::ok);
  struct Case {
    const char* from;
    const char* to;
    fat::Status expected;
  } cases[] = {
      {"F.TXT", "G.TXT", fat::Status::exists},          {"F.TXT", "f.txt", fat::Status::exists},
      {"F.TXT", "NODIR\\F.TXT", fat::Status::path_not_found}, {"F.TXT", "LONGNAME123.TXT", fat::Status::invalid_name},
      {"NONE.TXT", "H.TXT", fat::Status::not_found},    {"A", "A\\B\\A", fat::Status::access_denied},
      {"A", "A\\C", fat::Status::access_denied},        {"\\", "ROOT", fat::Status::access_denied},
  };
  for (const Case& c : cases) EXPECT_EQ(volume->rename(c.from, c.to), c.expected) << c.from << " -> " << c.to;
  EXPECT_EQ(read_all(*volume, "F.TXT"), "f");
  EXPECT_EQ(read_all(*volume, "G.TXT"), "g");
  volume.reset();
  EXPECT_FSCK_CLEAN(image);
}

TEST(FatRename, MovedDirectoryKeepsItsFilesAndItsParentLink) {
  FatImage image(whole_disk_fat32);
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(volume->make_directory("FROM"), fat::Status::ok);
  ASSERT_EQ(volume->make_directory("TO"), fat::Status::ok);
  ASSERT_EQ(write_new(*volume, "FROM\\INSIDE.TXT", "in"), fat::Status::ok);
  ASSERT_EQ(volume->rename("FROM", "TO\\MOVED"), fat::Status::ok);
  EXPECT_EQ(read_all(*volume, "TO\\MOVED\\INSIDE.TXT"), "in");
  fat::EntryInfo info;
  EXPECT_EQ(volume->stat("FROM", &info), fat::Status::not_found);
  volume.reset();
  EXPECT_EQ(image.mtype("TO/MOVED/INSIDE.TXT"), "in");
  EXPECT_FSCK_CLEAN(image);
}

}  // namespace
