#include "terminal_signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dos_work_files.h"

namespace terminal_signals {
namespace {

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// Everything a handler reads is set up before the handlers are installed
// and not changed while they are.
int g_fd = -1;
struct termios g_modes;
bool g_modes_saved = false;
char g_reset[256];
size_t g_reset_length = 0;
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0] + 1];
bool g_installed = false;
volatile sig_atomic_t g_break = 0;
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

void set_handler(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  // A Ctrl-Break must not cut curses' writes short; its waits for input
  // (select, poll) end on the signal all the same, as Linux never restarts
  // them.
  if (handler == on_interrupt) action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // The fatal handlers block each other, so one restore runs at a time.
  for (int other : kFatalSignals) sigaddset(&action.sa_mask, other);
  sigaction(sig, &action, previous);
}

}  // namespace

bool save_modes(int fd) {
  g_fd = fd;
  g_modes_saved = tcgetattr(fd, &g_modes) == 0;
  return g_modes_saved;
}

void install(const std::string& reset_sequence) {
  g_reset_length = std::min(reset_sequence.size(), sizeof g_reset);
  std::memcpy(g_reset, reset_sequence.data(), g_reset_length);
  g_break = 0;
  g_restoring = 0;
  if (g_installed) return;
  size_t i = 0;
  for (int sig : kFatalSignals) set_handler(sig, on_fatal_signal, &g_previous[i++]);
  set_handler(SIGINT, on_interrupt, &g_previous[i]);
  g_installed = true;
}

void uninstall() {
  if (g_installed) {
    // What was there before (curses' own handlers, or the defaults).
    size_t i = 0;
    for (int sig : kFatalSignals) sigaction(sig, &g_previous[i++], nullptr);
    sigaction(SIGINT, &g_previous[i], nullptr);
    g_installed = false;
  }
  g_fd = -1;
  g_modes_saved = false;
  g_reset_length = 0;
  g_break = 0;
}

bool take_break() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

}  // namespace terminal_signals
