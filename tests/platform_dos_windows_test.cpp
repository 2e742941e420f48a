// The DOS drives and work files on a Windows host: drives named by
// Windows paths in either spelling, letters not set are no drives (never
// the host's own), the working directory outside every drive on Z:; a
// work file locked against a second run (LockFileEx) and put in place in
// one step (MoveFileExW), where the POSIX tests use forks and inodes.
#include "host_files.h"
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

// The lock of one open refuses the next, as another run's would, and
// leaves the file whole; once closed, the file opens and is emptied.
TEST_F(DosOnWindows, WorkFileHeldByAnotherOpenIsRefusedAndLeftAlone) {
  map_drive('C', "c");
  make_file("c/AUTOEXEC.TMP", "the other run's lines");
  dos_reset();
  DosFile* first = dos_create_work_file("C:\\AUTOEXEC.TMP", "w");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(dos_fputs("mine\n", first), 0);
  ASSERT_EQ(dos_fflush(first), 0);
  EXPECT_EQ(dos_create_work_file("C:\\AUTOEXEC.TMP", "w"), nullptr);
  ASSERT_EQ(dos_fclose(first), 0);
  // (Read after the close: Windows locks keep other handles out.)
  EXPECT_EQ(read_file("c/AUTOEXEC.TMP"), "mine\r\n");
  DosFile* next = dos_create_work_file("C:\\AUTOEXEC.TMP", "w");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(read_file("c/AUTOEXEC.TMP"), "");
  dos_fclose(next);
}

TEST_F(DosOnWindows, ReplaceTakesTheTargetsNameInOneStep) {
  map_drive('C', "c");
  make_file("c/DOS/QBASIC.EXE", "old editor");
  host_cd("c");
  dos_reset();
  DosFile* work = dos_create_work_file("QBASIC.MOD", "wb");
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(dos_fwrite("patched", 1, 7, work), 7u);
  host::FileIdentity work_file, old_file, target;
  ASSERT_TRUE(host::path_identity(host("c/QBASIC.MOD"), &work_file));
  ASSERT_TRUE(host::path_identity(host("c/DOS/QBASIC.EXE"), &old_file));
  // While it is open, as the programs do it.
  ASSERT_EQ(dos_replace(work, "C:\\DOS\\QBASIC.EXE"), 0);
  ASSERT_TRUE(host::path_identity(host("c/DOS/QBASIC.EXE"), &target));
  EXPECT_EQ(target, work_file);
  EXPECT_FALSE(target == old_file);
  EXPECT_FALSE(host_exists("c/QBASIC.MOD"));
  ASSERT_EQ(dos_fclose(work), 0);
  EXPECT_EQ(read_file("c/DOS/QBASIC.EXE"), "patched");
  // Never onto another drive or a folder.
  map_drive('D', "d");
  make_dir("c/ADIR");
  dos_reset();
  work = dos_create_work_file("C:\\QBASIC.MOD", "wb");
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(dos_replace(work, "D:\\QBASIC.EXE"), -1);
  EXPECT_EQ(dos_replace(work, "C:\\ADIR"), -1);
  dos_fclose(work);
  EXPECT_TRUE(host_exists("c/QBASIC.MOD"));
}

}  // namespace
