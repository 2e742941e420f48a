// Runs of a real program as a separate process: exactly the environment
// given (nothing of the test's own), a host working directory (it decides
// the current DOS drive and directory), standard input from /dev/null, and
// standard output and error into files, so a run that prints much never
// blocks on a pipe.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace test_support {

struct ProgramRun {
  int status = -1;         // exit status, or 128 + signal
  bool exited = false;     // ended by exit (not by a signal)
  bool timed_out = false;  // killed when the time was up
  std::string out, err;
};

#ifdef _WIN32
// One argument of a Windows command line, quoted as the C runtime's parser
// reads it back.
inline std::wstring quoted_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

inline HANDLE inheritable_file(const fs::path& path, bool write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs argv (argv[0] the program file) with exactly env in cwd; its
// output goes to output_stem + ".stdout" and ".stderr" and is read back.
inline ProgramRun run_program(const std::vector<std::string>& argv,
                              const std::map<std::string, std::string>& env, const fs::path& cwd,
                              const fs::path& output_stem,
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  const fs::path out_path = output_stem.string() + ".stdout";
  const fs::path err_path = output_stem.string() + ".stderr";
  std::wstring command_line;
  for (const std::string& arg : argv) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quoted_argument(fs::u8path(arg).wstring());
  }
  // The environment block: NAME=value entries, each ended by a NUL, and
  // one more NUL at the end.
  std::wstring block;
  for (const auto& [name, value] : env) block += fs::u8path(name + "=" + value).wstring() + L'\0';
  block += L'\0';

  ProgramRun run;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_file("NUL", false);
  startup.hStdOutput = inheritable_file(out_path, true);
  startup.hStdError = inheritable_file(err_path, true);
  PROCESS_INFORMATION process = {};
  bool started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT, block.data(), cwd.c_str(), &startup, &process);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
  if (!started) return run;
  DWORD limit = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
  if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 128 + 9);
    WaitForSingleObject(process.hProcess, INFINITE);
    run.timed_out = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.status = static_cast<int>(code);
  run.exited = !run.timed_out;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}
#else
// The status of a run from waitpid's.
inline void read_wait_status(int wstatus, ProgramRun& run) {
  run.exited = WIFEXITED(wstatus);
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) run.status = 128 + WTERMSIG(wstatus);
}

// Waits for the child; past the timeout it is killed.
inline void wait_for(pid_t pid, std::optional<std::chrono::milliseconds> timeout, ProgramRun& run) {
  int wstatus = 0;
  if (!timeout) {
    waitpid(pid, &wstatus, 0);
  } else {
    auto deadline = std::chrono::steady_clock::now() + *timeout;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        run.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  read_wait_status(wstatus, run);
}

// In the child: /dev/null as input, the output files, the directory.
inline void redirect_child(const fs::path& out_path, const fs::path& err_path, const fs::path& cwd) {
  int in = open("/dev/null", O_RDONLY);
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(cwd.c_str()) != 0) _exit(126);
}

// Runs argv (argv[0] the program file) with exactly env in cwd; its
// output goes to output_stem + ".stdout" and ".stderr" and is read back.
inline ProgramRun run_program(const std::vector<std::string>& argv,
                              const std::map<std::string, std::string>& env, const fs::path& cwd,
                              const fs::path& output_stem,
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  const fs::path out_path = output_stem.string() + ".stdout";
  const fs::path err_path = output_stem.string() + ".stderr";
  // Built before the fork: the child only calls what is safe after it.
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = argv;
  std::vector<char*> argvp;
  for (std::string& arg : argv_strings) argvp.push_back(arg.data());
  argvp.push_back(nullptr);

  ProgramRun run;
  pid_t pid = fork();
  if (pid == 0) {
    redirect_child(out_path, err_path, cwd);
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return run;
  wait_for(pid, timeout, run);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

// Runs body in a forked copy of this process (for a run of a program's
// main with the test's own set-up); its result is the exit status, unless
// body ends the process itself.
inline ProgramRun run_forked(const std::function<int()>& body, const fs::path& cwd,
                             const fs::path& output_stem) {
  const fs::path out_path = output_stem.string() + ".stdout";
  const fs::path err_path = output_stem.string() + ".stderr";
  ProgramRun run;
  std::fflush(nullptr);  // nothing of the parent's buffers written twice
  pid_t pid = fork();
  if (pid == 0) {
    redirect_child(out_path, err_path, cwd);
    int status = body();
    std::fflush(nullptr);
    _exit(status);
  }
  if (pid < 0) return run;
  wait_for(pid, std::nullopt, run);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

#endif

}  // namespace test_support
