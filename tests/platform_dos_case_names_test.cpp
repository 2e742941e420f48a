// Two host names that differ only in case, which DOS sees as one name:
// once the run has renamed or removed the file it named, a rename or a
// replace onto that name makes the host name it vacated again and leaves
// the other file as it is. Where the host holds only one of them, the DOS
// name is that file, as on DOS. (NTFS holds no such pair: POSIX only.)
#include <string>
#include <vector>

#include "platform_dos_fixture.h"

namespace {

class CaseNames : public DosOnDriveC {};

// The work file with the bytes, put in place as target.
int replace_with(const std::string& bytes, const char* target) {
  DosFile* work = dos_create_work_file("QBASIC.MOD", "wb");
  if (work == nullptr) return -2;
  dos_fwrite(bytes.data(), 1, bytes.size(), work);
  int result = dos_replace(work, target);
  dos_fclose(work);
  return result;
}

TEST_F(CaseNames, TheNameTheRunVacatedKeepsItsHostName) {
  const struct {
    const char* name;
    std::vector<std::string> before;  // files in c/DOS, each holding its own name
    void (*steps)();
    std::vector<std::pair<std::string, std::string>> after;  // every file and its bytes
  } cases[] = {
      {"the editor kept, the patch in a new upper-case name",
       {"QBASIC.EXE", "qbasic.exe"},
       []() {
         EXPECT_EQ(dos_rename("C:\\DOS\\QBASIC.EXE", "C:\\DOS\\QBASIC.BAK"), 0);
         EXPECT_EQ(replace_with("patch", "C:\\DOS\\QBASIC.EXE"), 0);
       },
       {{"QBASIC.BAK", "QBASIC.EXE"}, {"QBASIC.EXE", "patch"}, {"qbasic.exe", "qbasic.exe"}}},
      {"the same after a removal",
       {"QBASIC.EXE", "qbasic.exe"},
       []() {
         EXPECT_EQ(dos_remove("C:\\DOS\\QBASIC.EXE"), 0);
         EXPECT_EQ(replace_with("patch", "C:\\DOS\\QBASIC.EXE"), 0);
       },
       {{"QBASIC.EXE", "patch"}, {"qbasic.exe", "qbasic.exe"}}},
      {"a rename back finds its name free",
       {"QBASIC.EXE", "qbasic.exe"},
       []() {
         EXPECT_EQ(dos_rename("C:\\DOS\\QBASIC.EXE", "C:\\DOS\\QBASIC.BAK"), 0);
         EXPECT_EQ(dos_rename("C:\\DOS\\QBASIC.BAK", "C:\\DOS\\QBASIC.EXE"), 0);
       },
       {{"QBASIC.EXE", "QBASIC.EXE"}, {"qbasic.exe", "qbasic.exe"}}},
      {"the lower-case name the run named",
       {"Qbasic.exe", "qbasic.exe"},
       []() {
         EXPECT_EQ(dos_rename("C:\\DOS\\QBASIC.EXE", "C:\\DOS\\QBASIC.BAK"), 0);
         EXPECT_EQ(replace_with("patch", "C:\\DOS\\QBASIC.EXE"), 0);
       },
       {{"QBASIC.BAK", "Qbasic.exe"}, {"Qbasic.exe", "patch"}, {"qbasic.exe", "qbasic.exe"}}},
      {"one host name in lower case is the DOS name's file",
       {"qbasic.bak", "qbasic.exe"},
       []() { EXPECT_EQ(replace_with("patch", "C:\\DOS\\QBASIC.EXE"), 0); },
       {{"qbasic.bak", "qbasic.bak"}, {"qbasic.exe", "patch"}}},
      {"a name vacated and taken by the run again is replaced",
       {"QBASIC.EXE", "qbasic.exe"},
       []() {
         EXPECT_EQ(dos_rename("C:\\DOS\\QBASIC.EXE", "C:\\DOS\\QBASIC.BAK"), 0);
         EXPECT_EQ(replace_with("first", "C:\\DOS\\QBASIC.EXE"), 0);
         EXPECT_EQ(replace_with("second", "C:\\DOS\\QBASIC.EXE"), 0);
       },
       {{"QBASIC.BAK", "QBASIC.EXE"}, {"QBASIC.EXE", "second"}, {"qbasic.exe", "qbasic.exe"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(host("c/DOS"));
    for (const std::string& name : c.before) make_file("c/DOS/" + name, name);
    dos_reset();
    c.steps();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.after) {
      names.push_back(name);
      EXPECT_EQ(read_file("c/DOS/" + name), bytes) << name;
    }
    EXPECT_EQ(listing("c/DOS"), names);
    EXPECT_FALSE(host_exists("c/QBASIC.MOD"));
  }
}

}  // namespace
