// Starts several runs of one program at the same moment, for the tests of
// two runs at once: each child is held at a pipe until every one has been
// forked, then all are let go together.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// One run of program per environment, all in the host directory cwd, with
// standard input, output and error on /dev/null; their exit statuses (128
// + signal for a run ended by a signal), in the order of the environments.
inline std::vector<int> run_together(const char* program, const std::vector<std::vector<std::string>>& envs,
                                     const std::filesystem::path& cwd) {
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> pids;
  for (const auto& env : envs) {
    std::vector<std::string> env_strings = env;
    std::vector<char*> envp;
    for (auto& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program_name = program;
    char* argv[] = {program_name.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0) {
      }
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    pids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // every child reads the end of the pipe now
  std::vector<int> statuses;
  for (pid_t pid : pids) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    statuses.push_back(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus));
  }
  return statuses;
}

}  // namespace test_support
