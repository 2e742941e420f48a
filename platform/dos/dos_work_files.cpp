#include "dos_work_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace dos_work_files {
Entry table[table_size];

namespace {

void remove_all() {
  for (Entry& entry : table) {
    if (!entry.used) continue;
    // Only the file that was registered: after a rename the name may
    // belong to another run's work file.
    struct stat st;
    if (lstat(entry.path, &st) == 0 && st.st_dev == entry.dev && st.st_ino == entry.ino)
      unlink(entry.path);
  }
}

void on_signal(int sig) {
  remove_all();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // acts once this handler returns
}

}  // namespace

void add(const std::string& host_path, dev_t dev, ino_t ino) {
  if (host_path.size() >= PATH_MAX) return;
  for (Entry& entry : table) {
    if (entry.used) continue;
    std::memcpy(entry.path, host_path.c_str(), host_path.size() + 1);
    entry.dev = dev;
    entry.ino = ino;
    entry.used = 1;
    return;
  }
}

void drop(const std::string& host_path) {
  for (Entry& entry : table)
    if (entry.used && host_path == entry.path) entry.used = 0;
}

void on_terminating_signal(int sig) {
  if (sig == SIGTERM || sig == SIGHUP) remove_all();
}

void handle_terminating_signals() {
  for (int sig : {SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace dos_work_files
