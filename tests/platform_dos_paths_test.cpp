// DOS paths to host paths: the drive, the DOS name and the host file each
// typed path stands for, the case-insensitive lookup, ".." held at the
// root, and the drive and directory a program starts in.
#include "dos_drives.h"
#include "platform_dos_fixture.h"
#include "test_hooks.h"

namespace {

class DosPaths : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    map_drive('C', "c");
    map_drive('D', "d");
    make_file("c/DOS/QBASIC.EXE", "MZ");
    make_file("c/Work/Notes.txt", "notes");
    make_file("c/Long host name.text", "");
    make_dir("d/sub");
    host_cd("c/Work");
    dos_reset();
  }
};

struct PathCase {
  const char* typed;
  const char* dos;   // expected DOS name
  const char* host;  // expected host path below the scratch tree
  bool found;
};

TEST_F(DosPaths, LookupTable) {
  const PathCase cases[] = {
      {"C:\\DOS\\QBASIC.EXE", "C:\\DOS\\QBASIC.EXE", "c/DOS/QBASIC.EXE", true},
      {"c:/dos/qbasic.exe", "C:\\DOS\\QBASIC.EXE", "c/DOS/QBASIC.EXE", true},
      {"C:\\DOS\\\\QBASIC.EXE\\", "C:\\DOS\\QBASIC.EXE", "c/DOS/QBASIC.EXE", true},
      {"notes.TXT", "C:\\WORK\\NOTES.TXT", "c/Work/Notes.txt", true},
      {".\\NOTES.TXT", "C:\\WORK\\NOTES.TXT", "c/Work/Notes.txt", true},
      {"C:notes.txt", "C:\\WORK\\NOTES.TXT", "c/Work/Notes.txt", true},
      {"..\\DOS", "C:\\DOS", "c/DOS", true},
      {"C:", "C:\\WORK", "c/Work", true},
      {".", "C:\\WORK", "c/Work", true},
      {"\\", "C:\\", "c", true},
      {"C:\\long HOST name.TEXT", "C:\\LONG HOST NAME.TEXT", "c/Long host name.text", true},
      // ".." never leaves the drive: at the root it stays at the root.
      {"..\\..\\..\\DOS", "C:\\DOS", "c/DOS", true},
      {"\\..\\..", "C:\\", "c", true},
      {"C:\\..\\..\\..\\etc\\passwd", "C:\\ETC\\PASSWD", "c/etc/passwd", false},
      {"C:\\DOS\\..\\..\\Work\\..\\DOS\\.\\QBASIC.EXE", "C:\\DOS\\QBASIC.EXE", "c/DOS/QBASIC.EXE",
       true},
      // ".." is taken from the text, before any lookup.
      {"C:\\NONE\\..\\DOS", "C:\\DOS", "c/DOS", true},
      // Names not found keep their spelling for the host path.
      {"C:\\missing\\File.txt", "C:\\MISSING\\FILE.TXT", "c/missing/File.txt", false},
      {"New.Txt", "C:\\WORK\\NEW.TXT", "c/Work/New.Txt", false},
      // Other drives start at their root.
      {"D:SUB", "D:\\SUB", "d/sub", true},
      {"d:..\\sub\\x", "D:\\SUB\\X", "d/sub/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dos::ResolvedPath resolved;
    ASSERT_TRUE(dos::resolve_path(c.typed, dos::NameUse::lookup, resolved));
    EXPECT_EQ(resolved.dos, c.dos);
    EXPECT_EQ(resolved.host, host(c.host));
    EXPECT_EQ(resolved.found, c.found);
  }
}

TEST_F(DosPaths, NewNamesAreUpperCase) {
  const PathCase cases[] = {
      {"new.txt", "C:\\WORK\\NEW.TXT", "c/Work/NEW.TXT", false},
      {"c:\\dos\\Qbasic.mod", "C:\\DOS\\QBASIC.MOD", "c/DOS/QBASIC.MOD", false},
      // An existing name keeps its host spelling.
      {"NOTES.TXT", "C:\\WORK\\NOTES.TXT", "c/Work/Notes.txt", true},
      {"c:\\newdir\\sub", "C:\\NEWDIR\\SUB", "c/newdir/SUB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dos::ResolvedPath resolved;
    ASSERT_TRUE(dos::resolve_path(c.typed, dos::NameUse::create, resolved));
    EXPECT_EQ(resolved.dos, c.dos);
    EXPECT_EQ(resolved.host, host(c.host));
    EXPECT_EQ(resolved.found, c.found);
  }
}

TEST_F(DosPaths, InvalidPathsAreRefused) {
  for (const char* typed : {"", "Q:\\X", "q:", "1:\\X", "?:FILE"}) {
    SCOPED_TRACE(typed);
    dos::ResolvedPath resolved;
    EXPECT_FALSE(dos::resolve_path(typed, dos::NameUse::lookup, resolved));
  }
}

TEST_F(DosPaths, ExactMatchWinsOtherwiseSortedOrder) {
  make_file("c/case/README", "upper");
  make_file("c/case/ReadMe", "mixed");
  make_file("c/case/readme", "lower");
  const struct {
    const char* typed;
    const char* host_name;
  } cases[] = {
      {"C:\\CASE\\readme", "readme"},
      {"C:\\CASE\\ReadMe", "ReadMe"},
      {"C:\\CASE\\README", "README"},
      // No exact match: "README" < "ReadMe" < "readme" byte by byte.
      {"C:\\CASE\\rEADME", "README"},
      {"c:\\case\\readMe", "README"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dos::ResolvedPath resolved;
    ASSERT_TRUE(dos::resolve_path(c.typed, dos::NameUse::lookup, resolved));
    EXPECT_EQ(resolved.host, host(std::string("c/case/") + c.host_name));
  }
}

TEST_F(DosPaths, SymbolicLinkInsideDriveIsFollowedByTheHost) {
  // ".." is resolved in the DOS name, not through the link's target.
  std::filesystem::create_directory_symlink(host("d"), host("c/link"));
  dos::ResolvedPath resolved;
  ASSERT_TRUE(dos::resolve_path("C:\\LINK\\SUB\\..\\..\\DOS", dos::NameUse::lookup, resolved));
  EXPECT_EQ(resolved.host, host("c/DOS"));
  EXPECT_TRUE(dos_exists("C:\\LINK\\SUB"));
}

TEST_F(DosPaths, EachDriveKeepsItsCurrentDirectory) {
  char cwd[64];
  EXPECT_EQ(dos_get_drive(), 2);
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\WORK");

  ASSERT_EQ(dos_set_drive(3), 0);
  EXPECT_EQ(dos_get_drive(), 3);
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "D:\\");
  // A relative name now starts on D:.
  EXPECT_TRUE(dos_exists("SUB"));
  EXPECT_FALSE(dos_exists("NOTES.TXT"));

  ASSERT_EQ(dos_set_drive(2), 0);
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\WORK");
  EXPECT_TRUE(dos_exists("NOTES.TXT"));

  for (int unmapped : {0, 1, 4, 26, -1}) {
    SCOPED_TRACE(unmapped);
    EXPECT_EQ(dos_set_drive(unmapped), -1);
    EXPECT_EQ(dos_get_drive(), 2);
  }
}

TEST_F(DosPaths, GetcwdRefusesABufferTooSmall) {
  char cwd[8] = "xxxxxxx";
  EXPECT_EQ(dos_getcwd(cwd, 7), -1);  // "C:\WORK" needs 8
  EXPECT_STREQ(cwd, "");
  EXPECT_EQ(dos_getcwd(cwd, 8), 0);
  EXPECT_STREQ(cwd, "C:\\WORK");
}

TEST_F(DosPaths, StartingDriveHoldsTheWorkingDirectoryMostDeeply) {
  make_dir("c/Work/Deep/Er");
  const struct {
    const char* name;
    std::vector<std::pair<char, std::string>> drives;  // letter, scratch dir
    const char* host_cwd;
    int drive;
    std::string cwd;  // empty: the working directory on Z:
  } cases[] = {
      {"only Z", {}, "c/Work/Deep", 25, ""},
      {"C holds it", {{'C', "c"}}, "c/Work/Deep", 2, "C:\\WORK\\DEEP"},
      {"deeper drive wins", {{'C', "c"}, {'E', "c/Work"}}, "c/Work/Deep/Er", 4, "E:\\DEEP\\ER"},
      {"tie goes to the earlier letter", {{'F', "c"}, {'C', "c"}}, "c/Work", 2, "C:\\WORK"},
      {"at a root", {{'C', "c"}, {'D', "d"}}, "d", 3, "D:\\"},
      {"relative root", {{'C', "../../c"}}, "c/Work", 2, "C:\\WORK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_dos_environment();
    for (const auto& [letter, dir] : c.drives) {
      if (dir.rfind("../", 0) == 0) {
        map_drive_to(letter, dir);
      } else {
        map_drive(letter, dir);
      }
    }
    host_cd(c.host_cwd);
    dos_reset();
    char cwd[512];
    EXPECT_EQ(dos_get_drive(), c.drive);
    ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
    EXPECT_EQ(cwd, c.cwd.empty() ? on_z(host(c.host_cwd)) : c.cwd);
  }
}

TEST_F(DosPaths, WorkingDirectoryOnNoDriveStartsAtTheRootOfC) {
  clear_dos_environment();
  map_drive('C', "c");
  map_drive('Z', "d");
  host_cd("");
  dos_reset();
  char cwd[64];
  EXPECT_EQ(dos_get_drive(), 2);
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\");
}

TEST_F(DosPaths, ResetReadsTheDrivesAgain) {
  EXPECT_TRUE(dos_exists("D:\\SUB"));
  unsetenv("DOS_DRIVE_D");
  EXPECT_TRUE(dos_exists("D:\\SUB"));  // the map is read once
  dos_reset();
  EXPECT_FALSE(dos_exists("D:\\SUB"));
  EXPECT_EQ(dos_set_drive(3), -1);
}

}  // namespace
