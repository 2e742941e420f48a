// The DOS drives on a Windows host: drives named by Windows paths in
// either spelling, letters not set are no drives (never the host's own),
// and the working directory outside every drive on Z:.
#include "dos_drives.h"
#include "platform_dos_fixture.h"

namespace {

// The scratch tree's path as Windows spells it: backslashes, drive letter
// in lower case.
std::string windows_spelling(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.size() > 1 && path[1] == ':') path[0] = static_cast<char>(path[0] | 0x20);
  return path;
}

class DosOnWindows : public DosFixture {};

TEST_F(DosOnWindows, DrivesAreWindowsFoldersAndUnsetLettersAreNone) {
  make_file("c/DOS/QBASIC.EXE", "MZ");
  map_drive_to('C', windows_spelling(host("c")) + "\\");
  host_cd("c/DOS");
  dos_reset();
  char cwd[128];
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\DOS");
  EXPECT_TRUE(dos_exists("C:\\DOS\\QBASIC.EXE"));
  // D: is the host's own drive letter under wine and Windows alike, and
  // still no DOS drive: nothing there can be written.
  for (int drive : {0, 1, 3, 4}) EXPECT_EQ(dos_set_drive(drive), -1) << drive;
  EXPECT_EQ(dos_fopen("D:\\AUTOEXEC.BAT", "w"), nullptr);
  dos::ResolvedPath resolved;
  EXPECT_FALSE(dos::resolve_path("E:\\X", dos::NameUse::create, resolved));
}

TEST_F(DosOnWindows, WorkingDirectoryOutsideEveryDriveIsOnZ) {
  map_drive('C', "c");
  make_dir("elsewhere/Deep");
  host_cd("elsewhere/Deep");
  dos_reset();
  char cwd[256];
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  // Z: is the root of the host drive: "C:/users/.../elsewhere/Deep" is
  // Z:\USERS\...\ELSEWHERE\DEEP.
  EXPECT_EQ(std::string(cwd), on_z(host("elsewhere/Deep")));
  EXPECT_EQ(dos_get_drive(), 'Z' - 'A');
}

}  // namespace
