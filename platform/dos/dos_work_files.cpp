#include "dos_work_files.h"

#include <signal.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <climits>
#include <cstring>

namespace dos_work_files {
Entry table[table_size];

namespace {

void remove_all() {
  for (Entry& entry : table) {
    if (!entry.used) continue;
    std::atomic_signal_fence(std::memory_order_acquire);
    // Only the file that was registered: after a rename the name may
    // belong to another run's work file.
#ifdef _WIN32
    host::FileIdentity named;
    if (host::path_identity(entry.path, &named) && named == entry.file) host::remove_file(entry.path);
#else
    // lstat and unlink, as a signal handler may call them.
    struct stat st;
    if (lstat(entry.path, &st) == 0 && static_cast<uint64_t>(st.st_dev) == entry.file.volume &&
        static_cast<uint64_t>(st.st_ino) == entry.file.file)
      unlink(entry.path);
#endif
  }
}

#ifndef _WIN32
void on_signal(int sig) {
  remove_all();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // acts once this handler returns
}
#endif

}  // namespace

bool add(const std::string& host_path, const host::FileIdentity& file) {
  if (host_path.size() >= sizeof table[0].path) return false;
  for (Entry& entry : table) {
    if (entry.used) continue;
    std::memcpy(entry.path, host_path.c_str(), host_path.size() + 1);
    entry.file = file;
    // The compiler may not move the entry's filling past its mark: a
    // handler that sees the mark sees the whole entry.
    std::atomic_signal_fence(std::memory_order_release);
    entry.used = 1;
    return true;
  }
  return false;
}

void drop(const std::string& host_path) {
  for (Entry& entry : table) {
    if (entry.used && host_path == entry.path) {
      entry.used = 0;
      // Nor may it change the entry before the mark is off.
      std::atomic_signal_fence(std::memory_order_release);
    }
  }
}

const host::CopyWatch copy_watch = {add, drop};

void on_terminating_signal(int sig) {
#ifdef SIGHUP
  if (sig == SIGHUP) remove_all();
#endif
  if (sig == SIGTERM) remove_all();
}

void handle_terminating_signals() {
#ifndef _WIN32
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
#endif
}

}  // namespace dos_work_files
