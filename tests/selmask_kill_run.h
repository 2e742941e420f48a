// Runs of a real program that a crash test kills with SIGKILL: after a
// delay measured from its start, or stopped by ptrace at the entry of one
// chosen system call (any but read, write and futex), so that a state the program
// leaves on disk between two system calls is reached however short it
// lasts. The installer's
// crash test uses these runs too.
#pragma once
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"

namespace kill_run {

namespace fs = std::filesystem;

// What to start: the program file and its arguments, exactly the
// environment given (nothing of the test's own), the host directory to
// start in (it decides the current DOS drive and directory).
struct Program {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  fs::path cwd;
};

// How a run ended.
struct Ending {
  bool killed = false;  // SIGKILL ended it (false: it ended by itself first)
  int status = -1;      // exit status, or 128 + signal
};

inline int status_of(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

inline Ending ending_of(int wstatus) {
  Ending e;
  e.status = status_of(wstatus);
  e.killed = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
  return e;
}

// The filter of a traced child: every system call but read, write and
// futex stops it for the tracer before the call is carried out. The
// thousands of reads and writes of a pass go on at full speed; what a kill
// between two of them leaves is what a kill at a random moment of the pass
// leaves. A futex is a wait between the program's threads, as many or as
// few as the threads' timing makes, and changes nothing on disk.
inline bool stop_at_calls_but_read_and_write() {
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The exit status of a traced child that may not be traced (ptrace or the
// filter refused); no program of this project ends with it.
constexpr int not_traceable = 125;

// Forks and executes the program, its output thrown away and its input
// empty. A traced child asks to be traced, stops until its tracer is
// ready, and runs under the filter above.
inline pid_t start(const Program& program, bool traced) {
  std::vector<std::string> argv_strings = program.argv;
  std::vector<std::string> env_strings = program.env;
  // A sanitizer build's leak check runs in a process it clones, which
  // would be traced too and then cannot trace the program.
  if (traced) env_strings.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> argv;
  for (auto& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    int null_out = open("/dev/null", O_WRONLY);
    dup2(null_in, 0);
    dup2(null_out, 1);
    dup2(null_out, 2);
    if (chdir(program.cwd.c_str()) != 0) _exit(126);
    if (traced) {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(not_traceable);
      raise(SIGSTOP);
      if (!stop_at_calls_but_read_and_write()) _exit(not_traceable);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The next stop or end of any of the traced program's threads, its status
// in *wstatus; -1 when none is left.
inline pid_t wait_any_thread(int* wstatus) {
  pid_t stopped;
  do stopped = waitpid(-1, wstatus, __WALL);
  while (stopped < 0 && errno == EINTR);
  return stopped;
}

inline int wait_status(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return wstatus;
}

// A whole run, unkilled; returns its status and how long it took.
inline int run_to_end(const Program& program, double* seconds = nullptr) {
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = start(program, false);
  int status = pid > 0 ? status_of(wait_status(pid)) : -1;
  if (seconds != nullptr)
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return status;
}

// Starts the program and sends it SIGKILL the given time after the start.
// The child is reaped only after the signal, so its pid cannot have been
// taken by another process when the signal goes.
inline Ending kill_after(const Program& program, double seconds) {
  struct timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  pid_t pid = start(program, false);
  if (pid <= 0) return Ending{};  // no child: nothing is signalled
  int64_t nanoseconds = at.tv_nsec + static_cast<int64_t>(seconds * 1e9);
  at.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
  at.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
  kill(pid, SIGKILL);
  return ending_of(wait_status(pid));
}

// A traced run: the system calls the program's own thread enters (all
// but read, write and futex), by number, until it ends or until the entry
// of call number stop_at (counted from 0 after the exec), where it is
// killed before that call is carried out; or, given instead_of_kill, where
// that runs while the program waits, and the run then goes on. With
// stop_at < 0 the run goes to its end. The threads the program starts
// (its write-behind of large files) are traced too, as the filter stops
// them as well, but their calls are not counted: they come in an order
// that timing decides.
struct Trace {
  std::vector<uint64_t> calls;
  Ending ending;
};

inline Trace trace(const Program& program, long stop_at, const std::function<void()>& instead_of_kill = {}) {
  Trace result;
  pid_t pid = start(program, true);
  if (pid <= 0) return result;  // no child: nothing is signalled
  int wstatus = wait_status(pid);  // stopped before its filter and exec
  if (!WIFSTOPPED(wstatus)) {
    result.ending = ending_of(wstatus);
    return result;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE |
                                 PTRACE_O_EXITKILL));
  bool program_runs = false;  // the exec has happened: its calls count
  std::vector<pid_t> started;  // threads whose first stop is still to come
  pid_t stopped = pid;
  int pass_signal = 0;
  for (;;) {
    if (stopped > 0)
      ptrace(PTRACE_CONT, stopped, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass_signal)));
    pass_signal = 0;
    stopped = wait_any_thread(&wstatus);
    if (stopped < 0) break;
    if (!WIFSTOPPED(wstatus)) {
      if (stopped == pid) break;  // the program has ended
      stopped = -1;               // a thread has ended: nothing to resume
      continue;
    }
    const int event = wstatus >> 16;
    if (event == PTRACE_EVENT_CLONE) {
      unsigned long thread = 0;
      ptrace(PTRACE_GETEVENTMSG, stopped, nullptr, &thread);
      started.push_back(static_cast<pid_t>(thread));
      continue;
    }
    if (event == PTRACE_EVENT_EXEC) {
      program_runs = true;
      continue;
    }
    if (event != PTRACE_EVENT_SECCOMP) {
      auto first_stop = std::find(started.begin(), started.end(), stopped);
      if (WSTOPSIG(wstatus) == SIGSTOP && first_stop != started.end()) {
        started.erase(first_stop);  // a new thread's first stop, not a signal
        continue;
      }
      pass_signal = WSTOPSIG(wstatus);  // a signal for the program: let it have it
      continue;
    }
    if (!program_runs || stopped != pid) continue;  // the execve itself, or a thread's call
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, stopped, reinterpret_cast<void*>(sizeof info), &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_SECCOMP)
      continue;
    const bool at_stop = stop_at >= 0 && static_cast<long>(result.calls.size()) == stop_at;
    if (at_stop && instead_of_kill) {
      instead_of_kill();
    } else if (at_stop) {
      kill(pid, SIGKILL);
      // The program's end is reported once its threads' ends are reaped.
      for (pid_t ended; (ended = wait_any_thread(&wstatus)) > 0;)
        if (ended == pid && !WIFSTOPPED(wstatus)) break;
      break;
    }
    result.calls.push_back(info.seccomp.nr);
  }
  result.ending = ending_of(wstatus);
  return result;
}

// True for the calls that take a name out of a directory or move it.
inline bool removes_or_renames(uint64_t call) {
  switch (call) {
#ifdef SYS_unlink
    case SYS_unlink:
#endif
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_renameat
    case SYS_renameat:
#endif
    case SYS_unlinkat:
    case SYS_renameat2:
      return true;
    default:
      return false;
  }
}

// The last stretch of a run: the ten calls before its first removal or
// rename (the commits and closes of the work files) and every call from
// there to the exit. The states between these calls last microseconds,
// too short for a kill at a random moment to find them often.
inline std::vector<long> final_calls(const std::vector<uint64_t>& calls) {
  size_t first_change = calls.size();
  for (size_t i = 0; i < calls.size(); ++i)
    if (removes_or_renames(calls[i])) {
      first_change = i;
      break;
    }
  std::vector<long> points;
  for (size_t i = first_change < 10 ? 0 : first_change - 10; i < calls.size(); ++i)
    points.push_back(static_cast<long>(i));
  return points;
}

// The whole of a file ("" when it cannot be read).
inline std::string bytes_of(const fs::path& path) { return test_support::read_file(path); }

// The outcomes of a series of kills, "<name> <count>, ...", for the
// test's output and its recorded properties.
template <size_t N>
inline std::string summary(const std::array<int, N>& counts, const char* const (&names)[N]) {
  std::string text;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) text += ", ";
    text += names[i] + std::string(" ") + std::to_string(counts[i]);
  }
  return text;
}

// The number given by an environment variable, or the default.
// The length of a whole run as this machine runs it: the median of the
// runs given (each lays out its files, runs to the end, gives the seconds
// taken), so that one slow run does not push the kills past the end.
inline double median_run_length(const std::vector<std::function<double()>>& runs) {
  std::vector<double> lengths;
  for (const auto& run : runs) lengths.push_back(run());
  std::sort(lengths.begin(), lengths.end());
  return lengths.empty() ? 0 : lengths[lengths.size() / 2];
}

inline int count_from_environment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  long parsed = std::strtol(value, &end, 10);
  return *end == '\0' && parsed >= 0 && parsed < 1000000 ? static_cast<int>(parsed) : fallback;
}

}  // namespace kill_run
