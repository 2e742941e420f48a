// SIGINT from outside during a headless run is Ctrl-Break, as in the
// terminal: the programs' break handling acts instead of the signal's
// default end. selmask ends at once with status 0 and keeps the part of
// QBASIC.MOD it wrote (the patched bytes so far, closed), QBASIC.EXE as it
// was; the installer's copy is marked interrupted and ends in its
// "Installation aborted." box, without the partial copy.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selmask_harness.h"

namespace {

using namespace selmask_test;

// Starts program headless in cwd with env added to DOS_SCREEN=headless;
// once watched has grown to a MiB it is stopped, its size taken, then
// interrupted and let go. The exit status (128 + signal for a signal) and
// the size watched had when the signal came.
std::pair<int, uintmax_t> interrupt_when_grown(const std::string& program, const fs::path& cwd,
                                               std::map<std::string, std::string> env, const fs::path& watched,
                                               const fs::path& out) {
  env["DOS_SCREEN"] = "headless";
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::string saved = fs::current_path().string();
  fs::current_path(cwd);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  fs::current_path(saved);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, 0};
  std::error_code ignored;
  uintmax_t size = 0;
  int status = 0;
  for (;;) {
    size = fs::file_size(watched, ignored);
    if (size != static_cast<uintmax_t>(-1) && size >= (1u << 20)) break;
    if (waitpid(pid, &status, WNOHANG) == pid) return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, 0};
  }
  kill(pid, SIGSTOP);
  size = fs::file_size(watched, ignored);
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), size};
}

TEST(HeadlessInterrupt, SelmaskEndsAtOnceAndKeepsThePartialWorkFile) {
  ScratchDir scratch;
  const std::vector<size_t> masks = {100, 90u << 20};
  const std::string original = make_qbasic(128u << 20, masks);
  write_file(scratch / "C/DOS/QBASIC.EXE", original);
  const fs::path mod = scratch / "C/QBASIC.MOD";
  auto [status, size] = interrupt_when_grown(SELMASK_EXE, scratch / "C",
                                             {{"DOS_DRIVE_C", (scratch / "C").string()},
                                              {"DOS_PATH", "C:\\DOS"},
                                              {"DOS_KEYS", "{Enter}{Ctrl-X}DOC{Enter}"}},
                                             mod, scratch / "out");
  ASSERT_LT(size, original.size()) << "the pass was over before the signal";
  EXPECT_EQ(status, 0) << read_file(scratch / "out");
  EXPECT_TRUE(read_file(scratch / "C/DOS/QBASIC.EXE") == original);
  EXPECT_FALSE(fs::exists(scratch / "C/DOS/QBASIC.BAK"));
  ASSERT_TRUE(fs::exists(mod));
  const std::string kept = read_file(mod);
  EXPECT_GE(kept.size(), size);
  EXPECT_TRUE(kept == patched(original, masks, "DOC").substr(0, kept.size())) << "not the patch's first bytes";
}

TEST(HeadlessInterrupt, InstallerCopyIsInterrupted) {
  ScratchDir scratch;
  const std::string program = make_qbasic(128u << 20, {});
  write_file(scratch / "D/SELMASK.EXE", program);
  write_file(scratch / "D/SELMASK.DOC", "the document");
  write_file(scratch / "C/AUTOEXEC.BAT", "@ECHO OFF\r\n");
  const fs::path copy = scratch / "C/KESTOR/SELMASK.EXE";
  auto [status, size] = interrupt_when_grown(
      INSTALL_EXE, scratch / "D",
      {{"DOS_DRIVE_C", (scratch / "C").string()},
       {"DOS_DRIVE_D", (scratch / "D").string()},
       {"DOS_PATH", "C:\\DOS"},
       {"DOS_SCREEN_LOG", (scratch / "log").string()},
       {"DOS_KEYS", "{Enter}{Enter}{Enter}{Until:create it}y{Until:Installation aborted}x"}},
      copy, scratch / "out");
  ASSERT_LT(size, program.size()) << "the copy was over before the signal";
  EXPECT_EQ(status, 0) << read_file(scratch / "out");
  EXPECT_NE(read_file(scratch / "log").find("Installation aborted"), std::string::npos);
  EXPECT_FALSE(fs::exists(copy)) << "the partial copy was left";
  EXPECT_EQ(read_file(scratch / "C/AUTOEXEC.BAT"), "@ECHO OFF\r\n");
}

}  // namespace
