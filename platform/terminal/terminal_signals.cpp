#include "terminal_signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos_work_files.h"

namespace terminal_signals {
namespace {

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
                                 SIGFPE,  SIGILL, SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ};
constexpr size_t fatal_count = sizeof fatal_signals / sizeof fatal_signals[0];
// Every signal whose handler is ours while installed, in this order.
constexpr size_t handled = fatal_count + 3;  // and SIGINT, SIGTSTP, SIGCONT

// Everything a handler reads is set up before the handlers are installed
// and not changed while they are.
int g_fd = -1;
struct termios g_modes;
bool g_modes_saved = false;
struct termios g_program_modes;
bool g_program_modes_saved = false;
char g_reset[256];
size_t g_reset_length = 0;
// What each signal had before curses started, put back at the end: curses'
// own handlers would act on a terminal it has let go.
struct sigaction g_previous[handled];
bool g_previous_saved = false;
bool g_installed = false;
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_restoring = 0;

void restore_terminal() {
  if (g_fd < 0) return;
  size_t done = 0;
  while (done < g_reset_length) {
    ssize_t n = write(g_fd, g_reset + done, g_reset_length - done);
    if (n <= 0) break;  // a hung-up terminal: nothing more to do
    done += static_cast<size_t>(n);
  }
  if (g_modes_saved) tcsetattr(g_fd, TCSANOW, &g_modes);
}

void on_fatal_signal(int sig) {
  // A fault in another thread (the one that writes large files behind the
  // program) is handed to the main thread, which owns the terminal: were
  // the modes put back here, the main thread could set its own again (on
  // a continue) before the process ends. This thread waits for that end;
  // returning would only repeat a real fault.
  if (gettid() != getpid()) {
    syscall(SYS_tgkill, getpid(), getpid(), sig);
    for (;;) pause();
  }
  // A second fatal signal while restoring (a crash in the write) must not
  // loop: it goes straight to the default action.
  if (!g_restoring) {
    g_restoring = 1;
    restore_terminal();
  }
  dos_work_files::on_terminating_signal(sig);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Still blocked in this handler, so the signal stays pending and acts
  // when the handler returns; a crash signal would recur anyway.
  raise(sig);
}

void on_interrupt(int) { g_break = 1; }
void on_continue(int) { g_continued = 1; }
void on_stop(int);

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  // A Ctrl-Break or a continue must not cut curses' writes short; its
  // waits for input (select, poll) end on the signal all the same, as
  // Linux never restarts them.
  if (handler == on_interrupt || handler == on_continue) action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // The fatal handlers and the stop block each other, so one restore runs
  // at a time.
  for (int other : fatal_signals) sigaddset(&action.sa_mask, other);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaction(sig, &action, nullptr);
}

void on_stop(int) {
  int saved_errno = errno;
  restore_terminal();
  // Stop as the default action would: with it in place and the signal
  // let through, the process stops inside raise until continued.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  set_handler(SIGTSTP, on_stop);
  g_continued = 1;
  errno = saved_errno;
}

int handled_signal(size_t i) {
  if (i < fatal_count) return fatal_signals[i];
  static const int others[] = {SIGINT, SIGTSTP, SIGCONT};
  return others[i - fatal_count];
}

}  // namespace

bool save_modes(int fd) {
  g_fd = fd;
  g_modes_saved = tcgetattr(fd, &g_modes) == 0;
  if (!g_installed) {
    for (size_t i = 0; i < handled; ++i) sigaction(handled_signal(i), nullptr, &g_previous[i]);
    g_previous_saved = true;
  }
  return g_modes_saved;
}

void install(const std::string& reset_sequence) {
  g_reset_length = std::min(reset_sequence.size(), sizeof g_reset);
  std::memcpy(g_reset, reset_sequence.data(), g_reset_length);
  g_program_modes_saved = g_fd >= 0 && tcgetattr(g_fd, &g_program_modes) == 0;
  g_break = 0;
  g_continued = 0;
  g_restoring = 0;
  if (g_installed) return;
  for (int sig : fatal_signals) set_handler(sig, on_fatal_signal);
  set_handler(SIGINT, on_interrupt);
  set_handler(SIGTSTP, on_stop);
  set_handler(SIGCONT, on_continue);
  g_installed = true;
}

void uninstall() {
  if (g_installed && g_previous_saved) {
    for (size_t i = 0; i < handled; ++i) sigaction(handled_signal(i), &g_previous[i], nullptr);
  }
  g_installed = false;
  g_previous_saved = false;
  g_fd = -1;
  g_modes_saved = false;
  g_program_modes_saved = false;
  g_reset_length = 0;
  g_break = 0;
  g_continued = 0;
}

bool take_break() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

bool break_pending() { return g_break != 0; }

bool take_continued() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

void program_modes_again() {
  if (g_fd >= 0 && g_program_modes_saved) tcsetattr(g_fd, TCSANOW, &g_program_modes);
}

}  // namespace terminal_signals
