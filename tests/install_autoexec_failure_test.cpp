// The AUTOEXEC.BAT update when drive C fails it: read-only, full, out of
// directory entries, a start-up file that cannot be read or cannot be
// replaced. Each failure ends in the exit box with its message, and the
// old C:\AUTOEXEC.BAT is never lost.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "install_engine_fixture.h"
#include "test_hooks.h"

using namespace install_engine;

namespace {

const std::string old_contents = "@ECHO OFF\r\nPATH C:\\DOS\r\nECHO ON\r\n";
const std::string new_contents =
    "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n";

// Writes until the file system refuses more.
void fill_up(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::string chunk(4096, 'F');
  while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) out.flush();
}

class AutoexecFailure : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  }
  // Drive C on a tmpfs of its own.
  bool small_drive_c(const char* options) { return mount_tmpfs(drive_c_, options); }
  int update() { return run("", [] { update_autoexec(); }); }
};

#define REQUIRE_MOUNT(call) \
  if (!(call)) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)"

TEST_F(AutoexecFailure, ReadOnlyDriveWithoutAutoexec) {
  REQUIRE_MOUNT(small_drive_c("size=64k"));
  ASSERT_TRUE(remount_read_only(drive_c_));
  EXPECT_EQ(update(), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nFile 'C:\\AUTOEXEC.BAT' not found, and I was unable\n"
                           "to create a new one.\n\nUpdate aborted."));
  EXPECT_TRUE(fs::is_empty(drive_c_));
}

TEST_F(AutoexecFailure, ReadOnlyDriveWithAutoexec) {
  REQUIRE_MOUNT(small_drive_c("size=64k"));
  write_file(drive_c_ / "AUTOEXEC.BAT", old_contents);
  ASSERT_TRUE(remount_read_only(drive_c_));
  EXPECT_EQ(update(), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nUnable to open working file for AUTOEXEC.TMP\n\n"
                           "update aborted."));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), old_contents);
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.TMP"));
}

// The root, AUTOEXEC.BAT and AUTOEXEC.TMP take the three directory
// entries the drive has: the backup cannot be created.
TEST_F(AutoexecFailure, NoRoomForTheBackupEntry) {
  REQUIRE_MOUNT(small_drive_c("size=64k,nr_inodes=3"));
  write_file(drive_c_ / "AUTOEXEC.BAT", old_contents);
  EXPECT_EQ(update(), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nUnable to open backup file for AUTOEXEC.BAT\n\n"
                           "update aborted."));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), old_contents);
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.TMP"), "");
}

// The lines fit in the streams' buffers, so nothing fails until a file is
// committed: the backup first, then the work file. A full drive is
// noticed at the backup; with room for one page, the backup's, at the work
// file. Either is reported before the old file is touched.
TEST_F(AutoexecFailure, FullDriveWhenAFileIsCommitted) {
  struct Case {
    bool page_left;
    const char* message;
  };
  const Case cases[] = {
      {false, "!! Fatal Error !!\n\nAn error occured will writing to backup file.\n\nupdate aborted."},
      {true, "!! Fatal Error !!\n\nAn error occured will writing to 'AUTOEXEC.TMP'\n\nupdate aborted."},
  };
  REQUIRE_MOUNT(small_drive_c("size=64k"));
  write_file(drive_c_ / "AUTOEXEC.BAT", old_contents);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (const char* name : {"AUTOEXEC.TMP", "AUTOEXEC.001", "FILLER", "ROOM"}) fs::remove(drive_c_ / name);
    write_file(drive_c_ / "ROOM", std::string(4096, 'R'));
    fill_up(drive_c_ / "FILLER");
    if (c.page_left) fs::remove(drive_c_ / "ROOM");
    EXPECT_EQ(update(), 124);
    EXPECT_TRUE(screen_shows(c.message));
    EXPECT_FALSE(screen_has("sucessfully"));
    EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), old_contents);
    if (c.page_left) {
      EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.001"), old_contents);
    }
  }
}

// A long file: the drive fills up while the lines are being copied.
TEST_F(AutoexecFailure, DriveFillsDuringTheRewrite) {
  REQUIRE_MOUNT(small_drive_c("size=128k"));
  std::string lines;
  while (lines.size() < 40960) lines += "SET VARIABLE=" + std::string(49, 'V') + "\r\n";
  write_file(drive_c_ / "AUTOEXEC.BAT", lines);
  write_file(drive_c_ / "FILLER", std::string(81920, 'F'));  // 8 KiB stay free
  EXPECT_EQ(update(), 124);
  bool work_failed = screen_has("An error occured will writing to 'AUTOEXEC.TMP'");
  bool backup_failed = screen_has("An error occured will writing to backup file.");
  EXPECT_TRUE(work_failed || backup_failed);
  EXPECT_TRUE(screen_has("update aborted."));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), lines);
}

// A new C:\AUTOEXEC.BAT whose line cannot be written is not reported as
// created, and is not left behind empty.
TEST_F(AutoexecFailure, FullDriveForANewFile) {
  REQUIRE_MOUNT(small_drive_c("size=64k"));
  fill_up(drive_c_ / "FILLER");
  EXPECT_EQ(update(), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nUnable to write the new 'C:\\AUTOEXEC.BAT'.\n\n"
                           "Update aborted."));
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.BAT"));
}

// A name that is there and will not open as a file: one that leads
// nowhere, a directory, a FIFO (whose open must not wait for a writer).
// Nothing is created.
TEST_F(AutoexecFailure, OldFileThatCannotBeOpened) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
#ifndef _WIN32
      // (Windows has no FIFOs in folders; wine makes no links.)
      {"dangling link", [this](const fs::path& p) { fs::create_symlink(root_ / "nowhere", p); }},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(drive_c_)) fs::remove_all(entry.path());
    const fs::path autoexec = drive_c_ / "AUTOEXEC.BAT";
    c.make(autoexec);
    EXPECT_EQ(update(), 124);
    EXPECT_TRUE(
        screen_shows("!! Fatal Error !!\n\nUnable to open 'C:\\AUTOEXEC.BAT', update aborted."));
    EXPECT_TRUE(fs::is_symlink(autoexec) || fs::is_directory(autoexec) || fs::is_fifo(autoexec));
    EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.TMP"));
    EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.001"));
  }
}

// A file whose reads fail part way.
TEST_F(AutoexecFailure, ReadErrorOnTheOldFile) {
  write_file(drive_c_ / "AUTOEXEC.BAT", old_contents);
  EXPECT_EQ(run("", [] {
              dos_test_fail_reads("AUTOEXEC.BAT", 12);
              update_autoexec();
            }),
            124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nAn error occured will reading from 'AUTOEXEC.BAT'\n\n"
                           "update aborted."));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), old_contents);
}

// The backup is made whole before a line goes to the work file: a read
// that fails part-way through the old file leaves the work file empty.
TEST_F(AutoexecFailure, ReadErrorWhileTheBackupIsMade) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "SET VAR" + std::to_string(i) + "=VALUE\r\n";
  write_file(drive_c_ / "AUTOEXEC.BAT", lines);
  EXPECT_EQ(run("", [] {
              dos_test_fail_reads("AUTOEXEC.BAT", 1000);  // some blocks in
              update_autoexec();
            }),
            124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nAn error occured will reading from 'AUTOEXEC.BAT'\n\n"
                           "update aborted."));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), lines);
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.TMP"), "");
  EXPECT_EQ(lines.rfind(read_file(drive_c_ / "AUTOEXEC.001"), 0), 0u)
      << "the backup is not a beginning of the old file";
}

// The drive fills up while one of the update's files is written, on every
// host: the old file is kept, and the update is not reported as done.
TEST_F(AutoexecFailure, WriteErrorOnAFileOfTheUpdate) {
  struct Case {
    const char* file;
    int64_t fail_after;
    const char* message;
  };
  const Case cases[] = {
      {"AUTOEXEC.TMP", 0, "An error occured will writing to 'AUTOEXEC.TMP'\n\nupdate aborted."},
      {"AUTOEXEC.TMP", 2000, "An error occured will writing to 'AUTOEXEC.TMP'\n\nupdate aborted."},
      {"AUTOEXEC.001", 100, "An error occured will writing to backup file.\n\nupdate aborted."},
  };
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "SET VAR" + std::to_string(i) + "=VALUE\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " after " + std::to_string(c.fail_after));
    for (const char* name : {"AUTOEXEC.TMP", "AUTOEXEC.001"}) fs::remove(drive_c_ / name);
    write_file(drive_c_ / "AUTOEXEC.BAT", lines);
    EXPECT_EQ(run("", [&c] {
                dos_test_fail_writes(c.file, c.fail_after);
                update_autoexec();
              }),
              124);
    EXPECT_TRUE(screen_shows(std::string("!! Fatal Error !!\n\n") + c.message));
    EXPECT_FALSE(screen_has("sucessfully"));
    EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), lines);
    if (std::string(c.file) == "AUTOEXEC.TMP") {
      EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.001"), lines);
    }
  }
}

// A new C:\AUTOEXEC.BAT whose line cannot be written, on every host.
TEST_F(AutoexecFailure, WriteErrorForANewFile) {
  EXPECT_EQ(run("", [] {
              dos_test_fail_writes("AUTOEXEC.BAT", 5);
              update_autoexec();
            }),
            124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nUnable to write the new 'C:\\AUTOEXEC.BAT'.\n\n"
                           "Update aborted."));
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.BAT"));
}

// The old file is a mount point: it reads, but it can be neither deleted
// nor replaced. The user learns where the new and the old contents are.
TEST_F(AutoexecFailure, RenameThatFailsNamesBothFiles) {
  write_file(root_ / "mounted.bat", old_contents);
  write_file(drive_c_ / "AUTOEXEC.BAT", "");
  REQUIRE_MOUNT(bind_file(root_ / "mounted.bat", drive_c_ / "AUTOEXEC.BAT"));
  EXPECT_EQ(update(), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\n"
                           "Unable to rename 'C:\\AUTOEXEC.TMP' to 'C:\\AUTOEXEC.BAT'.\n\n"
                           "The new contents are in 'C:\\AUTOEXEC.TMP',\n"
                           "the old ones in 'C:\\AUTOEXEC.001'.\n\nupdate aborted."));
  EXPECT_FALSE(screen_has("sucessfully"));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.TMP"), new_contents);
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.001"), old_contents);
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), old_contents);
}

}  // namespace
