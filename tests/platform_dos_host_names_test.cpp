// Host names in code page 437: what DOS shows for a host name (upper case
// as DOS makes it, a stand-in where the code page lacks a character), the
// host name a DOS name stands for, and both at work on real folders.
#include <optional>
#include <string>

#include "dos_drives.h"
#include "dos_host_names.h"
#include "platform_dos_fixture.h"

namespace {

TEST(DosHostNames, HostNameToDos) {
  const struct {
    const char* host;  // UTF-8, or bytes that are not
    const char* dos;   // code page 437
  } cases[] = {
      {"readme.txt", "README.TXT"},
      {"d\xC3\xA4", "D\x8E"},                               // dä: DÄ
      {"\xC3\x96l\xC3\xA7\xC3\xBC", "\x99L\x80\x9A"},       // Ölçü: ÖLÇÜ
      {"\xC3\xA5se.\xC3\xA9t\xC3\xA9", "\x8FSE.\x90T\x90"},  // åse.été: ÅSE.ÉTÉ
      {"\xC3\xA6\xC3\xB1", "\x92\xA5"},                      // æñ: ÆÑ
      {"na\xC3\xAFve", "NA\x8BVE"},      // ï has no capital in the code page
      {"\xC2\xA3" "5", "\x9C" "5"},       // £5
      {"\xCE\xA9mega.dat", "\xEAMEGA.DAT"},  // Ω is in the code page
      {"a b~c", "A B~C"},
      // Characters the code page lacks: a stand-in with the name's hash.
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~33DE0017.TXT"},  // 日本.txt
      {"\xE4\xB8\xAD\xE5\x9B\xBD.txt", "__~8D78D629.TXT"},  // 中国.txt
      {"\xE6\x97\xA5\xE6\x9C\xAC", "__~9F26EE51"},          // no extension
      {"d\xE4", "D_~DD1D99B5"},                             // a Latin-1 byte
      {"caf\xE9.txt", "CAF_~B0ECBCAA.TXT"},
      // The glyph of a control code is not a name's character.
      {"\xE2\x98\xBA", "_~BFC81C47"},  // ☺
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(dos::dos_form(c.host), c.dos);
  }
}

// Host text that names DOS paths (settings, arguments): each name read as
// a host name is, the separators kept.
TEST(DosHostNames, HostTextToDos) {
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {
      {"C:\\DOS", "C:\\DOS"},
      {"C:\\d\xC3\xA4\\caf\xC3\xA9", "C:\\d\x84\\caf\x82"},    // case kept
      {"C:\\\xE6\x97\xA5\xE6\x9C\xAC/x", "C:\\__~9F26EE51/x"},  // 日本: its stand-in
      {"C:\\\xC3\xA9;D:\xE6\x97\xA5\xE6\x9C\xAC.txt", "C:\\\x82;D:__~33DE0017.TXT"},
      {"/p", "/p"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(dos::dos_text(c.host), c.dos);
  }
}

TEST(DosHostNames, DosNameToHost) {
  const struct {
    const char* dos;
    std::optional<std::string> host;
  } cases[] = {
      {"QBASIC.EXE", "QBASIC.EXE"},
      {"D\x8E", "D\xC3\x84"},               // DÄ
      {"d\x84", "d\xC3\xA4"},               // dä keeps its case
      {"\xEA" "1", "\xCE\xA9" "1"},         // Ω1
      {"A\xFF", "A\xC2\xA0"},               // FFh is the no-break space
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // ╔═╗
      {"BAD\x01", std::nullopt},            // control codes name nothing
      {"BAD\x7F", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(dos::host_form(c.dos), c.host);
  }
}

TEST(DosHostNames, UpperCaseAsDos) {
  EXPECT_EQ(dos::upper("abc\x84\x94\x81\x86\x82\x87\x91\xA4"), "ABC\x8E\x99\x9A\x8F\x90\x80\x92\xA5");
  // Letters without a capital in the code page, and capitals, stay.
  EXPECT_EQ(dos::upper("\x85\xA0\x8B\x8E\x9A\xE1"), "\x85\xA0\x8B\x8E\x9A\xE1");
}

class DosHostNamesOnDisk : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    map_drive('C', "c");
    make_file("c/d\xC3\xA4/\xC3\x96l.txt", "oil");                  // dä/Öl.txt
    make_file("c/\xE6\x97\xA5\xE6\x9C\xAC.txt", "sun");           // 日本.txt
    make_file("c/\xE4\xB8\xAD\xE5\x9B\xBD.txt", "middle");        // 中国.txt
    dos_reset();
  }

  std::string contents(const char* dos_path) {
    OpenDosFile file(dos_path, "rb");
    if (file.file == nullptr) return "<none>";
    char buffer[64];
    size_t got = dos_fread(buffer, 1, sizeof buffer, file.file);
    return std::string(buffer, got);
  }
};

TEST_F(DosHostNamesOnDisk, DosNamesOpenTheirHostFiles) {
  const struct {
    const char* dos;
    const char* contents;
  } cases[] = {
      {"C:\\D\x8E\\\x99L.TXT", "oil"},      // DÄ\ÖL.TXT
      {"c:\\d\x84\\\x94l.txt", "oil"},      // any case, as DOS matches
      {"C:\\__~33DE0017.TXT", "sun"},       // the stand-ins
      {"C:\\__~8d78d629.txt", "middle"},
      {"C:\\__.TXT", "<none>"},             // only the whole stand-in
      {"C:\\__~33DE0018.TXT", "<none>"},    // another hash names nothing
      {"C:\\DA\\OL.TXT", "<none>"},         // no letters made plain
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(contents(c.dos), c.contents);
  }
}

TEST_F(DosHostNamesOnDisk, HostFoldersShowInCodePage437) {
  host_cd("c/d\xC3\xA4");
  dos_reset();
  char cwd[64];
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\D\x8E");
  dos::ResolvedPath resolved;
  ASSERT_TRUE(dos::resolve_path("\\__~33DE0017.TXT", dos::NameUse::lookup, resolved));
  EXPECT_TRUE(resolved.found);
  EXPECT_EQ(resolved.dos, "C:\\__~33DE0017.TXT");
  EXPECT_EQ(resolved.host, host("c/\xE6\x97\xA5\xE6\x9C\xAC.txt"));
}

// Relative names from a current directory whose host name is not ASCII:
// the current directory's names are host names, not read as DOS names
// once more.
TEST_F(DosHostNamesOnDisk, RelativeNamesFromFoldersWithoutAsciiNames) {
  const struct {
    const char* folder;  // host, below the drive's root
    const char* dos;     // DOS's name of it
  } folders[] = {
      {"d\xC3\xA4", "C:\\D\x8E"},
      {"caf\xC3\xA9", "C:\\CAF\x90"},
      {"\xC3\x9F/\xC3\xB1", "C:\\\xE1\\\xA5"},               // ß/ñ
      {"\xE6\x97\xA5\xE6\x9C\xAC", "C:\\__~9F26EE51"},  // 日本
  };
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder.folder);
    const std::string dir = std::string("c/") + folder.folder;
    make_file(dir + "/QBASIC.EXE", "editor");
    make_file(dir + "/sub/x", "");
    host_cd(dir);
    dos_reset();
    const std::string in_folder = std::string(folder.dos) + "\\QBASIC.EXE";
    char found[128];
    ASSERT_EQ(dos_search_path("QBASIC.EXE", found, sizeof found), 1);
    EXPECT_STREQ(found, in_folder.c_str());
    for (const char* name : {"QBASIC.EXE", ".\\qbasic.exe", "SUB\\..\\QBASIC.EXE", "sub/../../" }) {
      SCOPED_TRACE(name);
      dos::ResolvedPath resolved;
      ASSERT_TRUE(dos::resolve_path(name, dos::NameUse::lookup, resolved));
      EXPECT_TRUE(resolved.found);
    }
    EXPECT_EQ(contents("QBASIC.EXE"), "editor");
    // A new file and folder go into the current directory itself.
    OpenDosFile out("QBASIC.MOD", "wb");
    ASSERT_NE(out.file, nullptr);
    EXPECT_EQ(out.close(), 0);
    EXPECT_TRUE(host_exists(dir + "/QBASIC.MOD"));
    EXPECT_EQ(dos_mkdir("NEW"), 0);
    EXPECT_TRUE(host_exists(dir + "/NEW"));
    EXPECT_EQ(dos_rename("QBASIC.MOD", "NEW\\QBASIC.MOD"), 0);
    EXPECT_TRUE(host_exists(dir + "/NEW/QBASIC.MOD"));
  }
}

TEST_F(DosHostNamesOnDisk, NewNamesAreMadeInUtf8) {
  // NÄ.TXT typed in lower case: the host file is NÄ.TXT in UTF-8.
  OpenDosFile out("C:\\n\x84.txt", "wb");
  ASSERT_NE(out.file, nullptr);
  EXPECT_EQ(out.close(), 0);
  EXPECT_TRUE(host_exists("c/N\xC3\x84.TXT"));
  EXPECT_EQ(dos_mkdir("C:\\\x01"), -1);  // a control code names no host file
}

#ifndef _WIN32
// POSIX names are bytes: one that is not UTF-8 (Latin-1 "dä") has a
// stand-in, which opens it, while the UTF-8 "dä" keeps its own name.
TEST_F(DosHostNamesOnDisk, BytesThatAreNotUtf8) {
  make_file("c/d\xE4", "latin");
  EXPECT_EQ(contents("C:\\D_~DD1D99B5"), "latin");
  EXPECT_EQ(contents("C:\\D\x8E\\\x99L.TXT"), "oil");
}
#endif

}  // namespace
