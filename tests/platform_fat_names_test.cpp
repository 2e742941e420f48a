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

// Each operation on a file that carries a long name, in a folder (dir is
// "" for the root or "SUB\\"), and the short names that folder must list
// afterwards.
struct LongNameCase {
  const char* label;
  std::function<fat::Status(fat::Volume&, const std::string& dir)> operation;
  const char* remaining;  // in the root; in SUB the same after its "." and ".."
};

struct LongNamePlace {
  ImageKind kind;
  bool in_folder;
  LongNameCase operation;
};
void PrintTo(const LongNamePlace& c, std::ostream* out) {
  *out << c.kind.label << (c.in_folder ? " folder " : " root ") << c.operation.label;
}

class LongNames : public ::testing::TestWithParam<LongNamePlace> {};

// fsck.fat reads a long name left beside an entry of another name as a
// finding ("Wrong checksum for long file name") though it exits 0.
TEST_P(LongNames, GoWithTheirFile) {
  const LongNamePlace& c = GetParam();
  FatImage image(c.kind);
  ASSERT_EQ(image.sh("mmd -i " + image.mtools_image() + " ::SUB ::OTHER").status, 0);
  const std::string dir = c.in_folder ? "SUB\\" : "";
  const std::string tools_dir = c.in_folder ? "SUB/" : "";
  image.put(tools_dir + "Long File Name.txt", "long");
  image.put(tools_dir + "Another Long One.bin", "work");
  ASSERT_NE(image.mdir(tools_dir).find("Long File Name.txt"), std::string::npos) << image.mdir(tools_dir);
  auto volume = image.open();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(read_all(*volume, dir + "longfi~1.txt"), "long");
  EXPECT_EQ(read_all(*volume, dir + "Long File Name.txt"), "<error>");  // long names are not looked up
  ASSERT_EQ(c.operation.operation(*volume, dir), fat::Status::ok);
  volume.reset();
  std::string listing = image.mdir() + image.mdir("SUB") + image.mdir("OTHER");
  EXPECT_EQ(listing.find("Long File Name"), std::string::npos) << listing;
  std::string expected = std::string(c.in_folder ? ".           ;..          ;" : "SUB         ;OTHER       ;") +
                         c.operation.remaining;
  EXPECT_EQ(image.short_names(c.in_folder ? "SUB" : ""), expected);
  EXPECT_FSCK_CLEAN(image);
}

const LongNameCase long_name_cases[] = {
    {"deleted", [](fat::Volume& v, const std::string& d) { return v.remove(d + "LONGFI~1.TXT"); }, "ANOTHE~1 BIN;"},
    {"renamed_in_place",
     [](fat::Volume& v, const std::string& d) { return v.rename(d + "LONGFI~1.TXT", d + "SHORT.TXT"); },
     "SHORT    TXT;ANOTHE~1 BIN;"},
    {"moved_to_another_directory",
     [](fat::Volume& v, const std::string& d) { return v.rename(d + "LONGFI~1.TXT", "OTHER\\MOVED.TXT"); },
     "ANOTHE~1 BIN;"},
    {"replaced_by_a_work_file_with_a_long_name",
     [](fat::Volume& v, const std::string& d) { return v.replace(d + "ANOTHE~1.BIN", d + "LONGFI~1.TXT"); },
     "LONGFI~1 TXT;"},
};

std::vector<LongNamePlace> long_name_places() {
  std::vector<LongNamePlace> places;
  for (const ImageKind& kind : {floppy_fat12, whole_disk_fat16, whole_disk_fat32})
    for (bool in_folder : {false, true})
      for (const LongNameCase& operation : long_name_cases) places.push_back({kind, in_folder, operation});
  return places;
}

INSTANTIATE_TEST_SUITE_P(Fat, LongNames, ::testing::ValuesIn(long_name_places()), [](const auto& info) {
  return std::string(info.param.kind.label) + (info.param.in_folder ? "_folder_" : "_root_") +
         info.param.operation.label;
});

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
