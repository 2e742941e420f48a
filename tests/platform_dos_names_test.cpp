// Directory entries under DOS rules: existence, delete, rename within one
// drive and never over an existing file, make directory one level deep.
#include "platform_dos_fixture.h"
#include "test_hooks.h"

namespace {

class DosNames : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    map_drive('C', "c");
    map_drive('D', "d");
    make_file("c/A.TXT", "a");
    make_file("c/B.TXT", "b");
    make_file("c/Sub/Inner.txt", "inner");
    host_cd("c");
    dos_reset();
  }
};

TEST_F(DosNames, Exists) {
  const struct {
    const char* path;
    bool exists;
  } cases[] = {
      {"A.TXT", true},        {"a.txt", true},         {"C:\\SUB", true},
      {"sub\\INNER.TXT", true}, {"C:\\", true},         {"D:", true},
      {"MISSING.TXT", false}, {"SUB\\MISSING", false}, {"A.TXT\\X", false},
      {"Q:\\", false},        {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos_exists(c.path), c.exists);
  }
  EXPECT_FALSE(dos_exists(nullptr));
}

TEST_F(DosNames, Remove) {
  EXPECT_EQ(dos_remove("a.txt"), 0);
  EXPECT_FALSE(host_exists("c/A.TXT"));
  EXPECT_EQ(dos_remove("A.TXT"), -1);       // gone already
  EXPECT_EQ(dos_remove("SUB"), -1);         // files only
  EXPECT_TRUE(host_exists("c/Sub/Inner.txt"));
  EXPECT_EQ(dos_remove("Q:\\B.TXT"), -1);
  EXPECT_TRUE(host_exists("c/B.TXT"));
}

TEST_F(DosNames, Rename) {
  const struct {
    const char* name;
    const char* from;
    const char* to;
    int result;
    std::vector<std::string> c_after;    // names in c/ afterwards
    std::vector<std::string> sub_after;  // names in c/Sub afterwards
  } cases[] = {
      {"new name", "A.TXT", "new.txt", 0, {"B.TXT", "NEW.TXT", "Sub"}, {"Inner.txt"}},
      {"into a directory", "a.txt", "SUB\\a.txt", 0, {"B.TXT", "Sub"}, {"A.TXT", "Inner.txt"}},
      {"out of a directory", "C:\\SUB\\INNER.TXT", "C:\\INNER.TXT", 0,
       {"A.TXT", "B.TXT", "INNER.TXT", "Sub"}, {}},
      {"a directory", "SUB", "OTHER", 0, {"A.TXT", "B.TXT", "OTHER"}, {}},
      {"onto an existing file", "A.TXT", "B.TXT", -1, {"A.TXT", "B.TXT", "Sub"}, {"Inner.txt"}},
      {"onto another case of it", "A.TXT", "b.txt", -1, {"A.TXT", "B.TXT", "Sub"}, {"Inner.txt"}},
      {"onto itself", "A.TXT", "a.txt", -1, {"A.TXT", "B.TXT", "Sub"}, {"Inner.txt"}},
      {"to another drive", "A.TXT", "D:\\A.TXT", -1, {"A.TXT", "B.TXT", "Sub"}, {"Inner.txt"}},
      {"source missing", "NONE.TXT", "X.TXT", -1, {"A.TXT", "B.TXT", "Sub"}, {"Inner.txt"}},
      {"target directory missing", "A.TXT", "NODIR\\A.TXT", -1, {"A.TXT", "B.TXT", "Sub"},
       {"Inner.txt"}},
      {"invalid drive", "A.TXT", "Q:\\A.TXT", -1, {"A.TXT", "B.TXT", "Sub"}, {"Inner.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : listing("c")) std::filesystem::remove_all(host("c/" + name));
    make_file("c/A.TXT", "a");
    make_file("c/B.TXT", "b");
    make_file("c/Sub/Inner.txt", "inner");
    EXPECT_EQ(dos_rename(c.from, c.to), c.result);
    EXPECT_EQ(listing("c"), c.c_after);
    if (host_exists("c/Sub")) {
      EXPECT_EQ(listing("c/Sub"), c.sub_after);
    }
    if (c.result == -1) {
      EXPECT_EQ(read_file("c/A.TXT"), "a");
      EXPECT_EQ(read_file("c/B.TXT"), "b");
    }
  }
  EXPECT_TRUE(listing("d").empty());
}

TEST_F(DosNames, RenameAcrossDrivesFailsEvenOnOneHostDirectory) {
  // E: is the very directory of C: on the host: still another DOS drive.
  map_drive_to('E', host("c"));
  dos_reset();
  EXPECT_EQ(dos_rename("C:\\A.TXT", "E:\\MOVED.TXT"), -1);
  EXPECT_TRUE(host_exists("c/A.TXT"));
  EXPECT_FALSE(host_exists("c/MOVED.TXT"));
}

TEST_F(DosNames, RenameToAProgramNameMakesItExecutable) {
  // The patch's work file QBASIC.MOD becomes QBASIC.EXE by a rename.
  make_file("c/QBASIC.MOD", "MZ");
  chmod(host("c/QBASIC.MOD").c_str(), 0644);
  ASSERT_EQ(dos_rename("QBASIC.MOD", "QBASIC.EXE"), 0);
  struct stat st;
  ASSERT_EQ(stat(host("c/QBASIC.EXE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(dos_rename("QBASIC.EXE", "QBASIC.OLD"), 0);
  ASSERT_EQ(stat(host("c/QBASIC.OLD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // a rename takes nothing away
}

TEST_F(DosNames, MakeDirectory) {
  const struct {
    const char* path;
    int result;
    const char* created;  // host name in c/, or nullptr
  } cases[] = {
      {"kestor", 0, "KESTOR"},
      {"C:\\Sub\\deeper", 0, "Sub/DEEPER"},
      {"C:\\NEW\\SUB", -1, nullptr},  // one level only
      {"SUB", -1, nullptr},           // exists, in another case
      {"A.TXT", -1, nullptr},         // a file of that name
      {"C:\\", -1, nullptr},
      {"Q:\\DIR", -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos_mkdir(c.path), c.result);
    if (c.created != nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory(host(std::string("c/") + c.created)));
    }
  }
  EXPECT_EQ(listing("c"), (std::vector<std::string>{"A.TXT", "B.TXT", "KESTOR", "Sub"}));
  EXPECT_EQ(listing("c/Sub"), (std::vector<std::string>{"DEEPER", "Inner.txt"}));
}

// DOS makes no name with a character it refuses, whatever the host would
// allow: create, make directory and rename all fail and leave nothing.
TEST_F(DosNames, NamesDosRefusesAreNeverMade) {
  for (const char* name : {"K*", "A?B", "A<B", "A>B", "A|B", "A\"B", "A+B", "A=B", "A;B", "A,B",
                           "A[B", "A]B", "A\x1F", "SUB\\B+"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dos_mkdir(name), -1);
    DosFile* file = dos_fopen(name, "wb");
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) dos_fclose(file);
    DosFile* work = dos_create_work_file(name, "wb");
    EXPECT_EQ(work, nullptr);
    if (work != nullptr) dos_fclose(work);
    EXPECT_EQ(dos_rename("A.TXT", name), -1);
  }
  EXPECT_EQ(listing("c"), (std::vector<std::string>{"A.TXT", "B.TXT", "Sub"}));
  EXPECT_EQ(listing("c/Sub"), (std::vector<std::string>{"Inner.txt"}));
  // The characters DOS allows stay allowed.
  EXPECT_EQ(dos_mkdir("K!#$%&'()-@^_`{}~"), 0);
}

TEST_F(DosNames, ReadOnlyDiskRefusesEveryChange) {
  make_file("ro/QBASIC.EXE", "MZ");
  if (!make_read_only("ro")) GTEST_SKIP() << "a read-only bind mount is not permitted here";
  map_drive('R', "ro");
  dos_reset();
  EXPECT_EQ(dos_rename("R:\\QBASIC.EXE", "R:\\QBASIC.BAK"), -1);
  EXPECT_EQ(dos_remove("R:\\QBASIC.EXE"), -1);
  EXPECT_EQ(dos_mkdir("R:\\NEW"), -1);
  EXPECT_TRUE(dos_exists("R:\\QBASIC.EXE"));
  EXPECT_FALSE(dos_exists("R:\\QBASIC.BAK"));
  EXPECT_EQ(read_file("ro/QBASIC.EXE"), "MZ");
}

// A floppy drive whose folder does not exist has no disk in it: every
// write there fails, its root above all, which is never made.
TEST_F(DosNames, FloppyDriveWithNoDiskIsNeverWritten) {
  map_drive_to('A', host("none"));
  map_drive_to('B', host("deeper/none"));
  dos_reset();
  for (const char* path : {"A:", "A:\\", "a:/", "A:.", "A:\\..", "A:\\SUB", "B:", "B:\\SUB"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos_mkdir(path), -1);
  }
  for (const char* path : {"A:\\X.TXT", "A:X.TXT", "B:\\X.TXT"}) {
    SCOPED_TRACE(path);
    for (const char* mode : {"wb", "ab", "w"}) {
      DosFile* file = dos_fopen(path, mode);
      EXPECT_EQ(file, nullptr) << mode;
      if (file != nullptr) dos_fclose(file);
    }
    DosFile* work = dos_create_work_file(path, "wb");
    EXPECT_EQ(work, nullptr);
    if (work != nullptr) dos_fclose(work);
    EXPECT_EQ(dos_rename("C:\\A.TXT", path), -1);
  }
  EXPECT_FALSE(host_exists("none"));
  EXPECT_FALSE(host_exists("deeper"));
  EXPECT_TRUE(host_exists("c/A.TXT"));
}

}  // namespace
