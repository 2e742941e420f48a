// Files that are not what they seem, and the work files of the programs:
// directories, FIFOs, sockets and devices refused at once; work files
// never written through a link, locked against a second run, replaced in
// one step, moved within a drive whose folders lie on two file systems,
// and removed by a signal that ends the program from outside.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "dos_work_files.h"
#include "platform_dos_fixture.h"
#include "support/run_program.h"
#include "test_hooks.h"

namespace {

class WorkFiles : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    map_drive('C', "c");
    map_drive('D', "d");
    host_cd("c");
    dos_reset();
  }

  // Runs body in a child process, which ends with its result; a child
  // that has not ended after five seconds (an open that waits) is killed.
  static test_support::ProgramRun in_child(const std::function<int()>& body) {
    test_support::ProgramRun run;
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    test_support::wait_for(pid, std::chrono::seconds(5), run);
    return run;
  }

  ino_t inode(const std::string& relative) const {
    struct stat st;
    return lstat(host(relative).c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

void make_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

TEST_F(WorkFiles, OnlyRegularFilesOpenAndNothingWaits) {
  // A work file's open removes a link of its name (see below), so links
  // are tried with the plain open only.
  const struct {
    const char* name;
    bool link;
    std::function<void(const std::string&)> make;
  } kinds[] = {
      {"directory", false, [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"FIFO without a writer", false,
       [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"socket", false, make_socket},
      {"link to /dev/zero", true,
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"link to /dev/null", true,
       [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); }},
  };
  for (const auto& kind : kinds) {
    for (const char* mode : {"rb", "r", "wb", "w", "a"}) {
      SCOPED_TRACE(std::string(kind.name) + ", mode " + mode);
      std::filesystem::remove_all(host("c/THING.BAT"));
      kind.make(host("c/THING.BAT"));
      const bool try_work_file = mode[0] == 'w' && !kind.link;
      test_support::ProgramRun child = in_child([mode, try_work_file] {
        DosFile* file = dos_fopen("THING.BAT", mode);
        DosFile* work = try_work_file ? dos_create_work_file("THING.BAT", mode) : nullptr;
        return file == nullptr && work == nullptr ? 0 : 1;
      });
      EXPECT_FALSE(child.timed_out) << "the open waited";
      EXPECT_EQ(child.status, 0) << "opened as a file";
      struct stat st;
      ASSERT_EQ(lstat(host("c/THING.BAT").c_str(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode)) << "replaced by a file";
      EXPECT_EQ(listing("c"), std::vector<std::string>{"THING.BAT"}) << "something was created";
    }
  }
}

TEST_F(WorkFiles, WorkFileNeverWritesThroughALink) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file outside the drive");
    make_file("outside", "precious");
    if (dangling) std::filesystem::remove(host("outside"));
    std::filesystem::remove(host("c/QBASIC.MOD"));
    std::filesystem::create_symlink(host("outside"), host("c/QBASIC.MOD"));
    DosFile* work = dos_create_work_file("QBASIC.MOD", "wb");
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(dos_fwrite("new", 1, 3, work), 3u);
    ASSERT_EQ(dos_fclose(work), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(host("c/QBASIC.MOD")));
    EXPECT_EQ(read_file("c/QBASIC.MOD"), "new");
    EXPECT_EQ(host_exists("outside"), !dangling);
    if (!dangling) {
      EXPECT_EQ(read_file("outside"), "precious");
    }
  }
}

// Another open of the file holds the lock, as another run would: the
// work file is refused and left whole; once that lock is gone it opens
// and is emptied.
TEST_F(WorkFiles, WorkFileHeldByAnotherRunIsRefusedAndLeftAlone) {
  make_file("c/AUTOEXEC.TMP", "the other run's lines");
  int other = open(host("c/AUTOEXEC.TMP").c_str(), O_WRONLY);
  ASSERT_GE(other, 0);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(dos_create_work_file("C:\\AUTOEXEC.TMP", "w"), nullptr);
  EXPECT_EQ(read_file("c/AUTOEXEC.TMP"), "the other run's lines");
  close(other);

  DosFile* work = dos_create_work_file("C:\\AUTOEXEC.TMP", "w");
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(read_file("c/AUTOEXEC.TMP"), "");
  // While this run has it, the next is refused.
  EXPECT_EQ(dos_create_work_file("C:\\AUTOEXEC.TMP", "w"), nullptr);
  dos_fclose(work);
}

TEST_F(WorkFiles, ReplaceTakesTheTargetsNameInOneStep) {
  make_file("c/DOS/QBASIC.EXE", "old editor");
  const ino_t old_inode = inode("c/DOS/QBASIC.EXE");
  DosFile* work = dos_create_work_file("QBASIC.MOD", "wb");
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(dos_fwrite("patched", 1, 7, work), 7u);
  const ino_t work_inode = inode("c/QBASIC.MOD");
  ASSERT_EQ(dos_replace(work, "C:\\DOS\\QBASIC.EXE"), 0);
  EXPECT_EQ(inode("c/DOS/QBASIC.EXE"), work_inode);
  EXPECT_NE(inode("c/DOS/QBASIC.EXE"), old_inode);
  EXPECT_FALSE(host_exists("c/QBASIC.MOD"));
  ASSERT_EQ(dos_fclose(work), 0);
  EXPECT_EQ(read_file("c/DOS/QBASIC.EXE"), "patched");  // written out before it moved
  struct stat st;
  ASSERT_EQ(stat(host("c/DOS/QBASIC.EXE").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0100, 0u);
}

TEST_F(WorkFiles, ReplaceThatCannotBeDoneLeavesTheTarget) {
  const struct {
    const char* name;
    const char* target;
  } cases[] = {
      {"another drive", "D:\\QBASIC.EXE"},
      {"a directory of that name", "C:\\ADIR"},
      {"an unmapped drive", "Q:\\QBASIC.EXE"},
  };
  make_file("d/QBASIC.EXE", "old editor");
  make_dir("c/ADIR");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DosFile* work = dos_create_work_file("QBASIC.MOD", "wb");
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(dos_fwrite("patched", 1, 7, work), 7u);
    EXPECT_EQ(dos_replace(work, c.target), -1);
    dos_fclose(work);
    EXPECT_EQ(read_file("c/QBASIC.MOD"), "patched");
    EXPECT_EQ(read_file("d/QBASIC.EXE"), "old editor");
    EXPECT_TRUE(std::filesystem::is_directory(host("c/ADIR")));
  }
  // A file opened as any other is no work file.
  OpenDosFile plain("PLAIN.DAT", "wb");
  EXPECT_EQ(dos_replace(plain.file, "C:\\QBASIC.EXE"), -1);
}

// C:\W is a file system of its own inside drive C:'s folder: DOS renames
// within the drive all the same.
TEST_F(WorkFiles, MovesWithinADriveAcrossTwoHostFileSystems) {
  if (!mount_tmpfs("c/W", "1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string bytes(300000, 'p');
  make_file("c/W/NOTES.TXT", bytes);
  ASSERT_EQ(dos_rename("C:\\W\\NOTES.TXT", "C:\\NOTES.TXT"), 0);
  EXPECT_EQ(read_file("c/NOTES.TXT"), bytes);
  EXPECT_FALSE(host_exists("c/W/NOTES.TXT"));
  // Never over an existing file, also here.
  make_file("c/W/OTHER.TXT", "other");
  EXPECT_EQ(dos_rename("C:\\W\\OTHER.TXT", "C:\\NOTES.TXT"), -1);
  EXPECT_EQ(read_file("c/NOTES.TXT"), bytes);
  EXPECT_EQ(read_file("c/W/OTHER.TXT"), "other");

  make_file("c/DOS/QBASIC.EXE", "old editor");
  host_cd("c/W");
  dos_reset();
  DosFile* work = dos_create_work_file("QBASIC.MOD", "wb");
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(dos_fwrite(bytes.data(), 1, bytes.size(), work), bytes.size());
  ASSERT_EQ(dos_replace(work, "C:\\DOS\\QBASIC.EXE"), 0);
  ASSERT_EQ(dos_fclose(work), 0);
  EXPECT_EQ(read_file("c/DOS/QBASIC.EXE"), bytes);
  EXPECT_EQ(listing("c/W"), std::vector<std::string>{"OTHER.TXT"});
  EXPECT_EQ(listing("c/DOS"), std::vector<std::string>{"QBASIC.EXE"});  // no copy left aside
}

// A reset forgets the work files a test left open: a signal later in the
// same process removes only the work files opened since.
TEST_F(WorkFiles, ResetForgetsTheWorkFilesStillOpen) {
  DosFile* before = dos_create_work_file("QBASIC.MOD", "wb");
  ASSERT_NE(before, nullptr);
  dos_reset();
  DosFile* after = dos_create_work_file("AUTOEXEC.TMP", "w");
  ASSERT_NE(after, nullptr);
  dos_work_files::on_terminating_signal(SIGTERM);
  EXPECT_TRUE(host_exists("c/QBASIC.MOD"));
  EXPECT_FALSE(host_exists("c/AUTOEXEC.TMP"));
  dos_fclose(before);
  dos_fclose(after);
}

// Every work file is one a signal can remove: once the table is full,
// the next is refused, a new name is not left behind and a file already
// under the name is left as it was.
TEST_F(WorkFiles, WorkFileThatCannotBeRegisteredIsRefused) {
  std::vector<DosFile*> open;
  for (int k = 0; k < dos_work_files::table_size; ++k) {
    open.push_back(dos_create_work_file(("W" + std::to_string(k) + ".TMP").c_str(), "wb"));
    ASSERT_NE(open.back(), nullptr) << k;
  }
  EXPECT_EQ(dos_create_work_file("NEW.TMP", "wb"), nullptr);
  EXPECT_FALSE(host_exists("c/NEW.TMP"));
  make_file("c/OLD.TMP", "kept");
  EXPECT_EQ(dos_create_work_file("OLD.TMP", "wb"), nullptr);
  EXPECT_EQ(read_file("c/OLD.TMP"), "kept");
  dos_work_files::on_terminating_signal(SIGTERM);
  for (int k = 0; k < dos_work_files::table_size; ++k) EXPECT_FALSE(host_exists("c/W" + std::to_string(k) + ".TMP"));
  for (DosFile* file : open) dos_fclose(file);
}

// The pid of a process's first child, 0 while it has none.
pid_t first_child(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// Whether the process has the host file open.
bool has_open(pid_t pid, const std::string& path) {
  std::error_code ignored;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) == path) return true;
  }
  return false;
}

// A second run opens QBASIC.MOD while this one writes it, and takes the
// lock only after this one has put the file in place as QBASIC.EXE and
// closed it (strace holds the second run's lock call back): the second
// run must see that the name no longer names the file it locked, and
// start a new QBASIC.MOD instead of writing over QBASIC.EXE.
TEST_F(WorkFiles, LockTakenAfterTheOtherRunPutTheFileInPlaceStartsANewFile) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  DosFile* first = dos_create_work_file("QBASIC.MOD", "wb");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(dos_fwrite("first run", 1, 9, first), 9u);
  ASSERT_EQ(dos_fcommit(first), 0);

  const std::string drive = host("c");
  pid_t tracer = fork();
  if (tracer == 0) {
    if (chdir(drive.c_str()) != 0) _exit(126);
    const std::string env_drive = "DOS_DRIVE_C=" + drive;
    // A sanitizer build's leak check cannot run under a tracer.
    const std::string env_asan = "ASAN_OPTIONS=detect_leaks=0";
    const std::string probe = std::string(BUILD_DIR) + "/tests/work_file_probe";
    // The probe's first fcntl is its lock.
    execle("/usr/bin/strace", "strace", "-qq", "-o", "/dev/null", "-e", "trace=fcntl", "-e",
           "inject=fcntl:delay_enter=1500000:when=1", probe.c_str(), "QBASIC.MOD", "second run",
           nullptr,
           std::vector<char*>{const_cast<char*>(env_drive.c_str()), const_cast<char*>(env_asan.c_str()),
                              nullptr}
               .data());
    _exit(127);
  }
  ASSERT_GT(tracer, 0);
  const std::string work_path = host("c/QBASIC.MOD");
  bool opened = false;
  for (int i = 0; i < 5000 && !opened; ++i) {
    pid_t probe = first_child(tracer);
    opened = probe > 0 && has_open(probe, work_path);
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(opened) << "the second run never opened QBASIC.MOD";
  ASSERT_EQ(dos_replace(first, "QBASIC.EXE"), 0);
  ASSERT_EQ(dos_fclose(first), 0);
  int wstatus = 0;
  waitpid(tracer, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
  EXPECT_EQ(read_file("c/QBASIC.EXE"), "first run");
  EXPECT_EQ(read_file("c/QBASIC.MOD"), "second run");
}

// A child makes a work file and is sent a signal: SIGTERM and SIGHUP end
// it and take the work file with them; SIGINT (Ctrl-Break) and a file
// already put in place are left.
TEST_F(WorkFiles, SignalThatEndsTheProgramRemovesTheWorkFile) {
  const struct {
    int sig;
    bool replaced_first;
    bool work_file_stays;
  } cases[] = {
      {SIGTERM, false, false},
      {SIGHUP, false, false},
      {SIGINT, false, true},
      {SIGTERM, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.replaced_first ? ", after the replace" : ""));
    std::filesystem::remove(host("c/QBASIC.MOD"));
    std::filesystem::remove(host("c/QBASIC.EXE"));
    test_support::ProgramRun child = in_child([&c] {
      dos_work_files::handle_terminating_signals();
      DosFile* work = dos_create_work_file("QBASIC.MOD", "wb");
      if (work == nullptr || dos_fwrite("part", 1, 4, work) != 4) return 3;
      if (c.replaced_first && dos_replace(work, "QBASIC.EXE") != 0) return 4;
      kill(getpid(), c.sig);
      return 0;
    });
    EXPECT_EQ(child.status, c.sig == SIGINT ? 128 + SIGINT : 128 + c.sig);
    EXPECT_EQ(host_exists(c.replaced_first ? "c/QBASIC.EXE" : "c/QBASIC.MOD"), c.work_file_stays);
  }
}

}  // namespace
