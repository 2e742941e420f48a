// The work files a program is writing (QBASIC.MOD, C:\AUTOEXEC.TMP) until
// they are put in place or closed. A signal that ends the program from
// outside (SIGTERM, SIGHUP) removes them: the partial work of a run that
// is being killed is of no use to anyone, and a large one fills the disk.
// Ctrl-Break is no such signal; its ending keeps them.
#pragma once
#include <sys/types.h>

#include <climits>
#include <csignal>
#include <string>

namespace dos_work_files {

// The table of work files: fixed, so that a signal handler reads it
// without allocating. An entry's path and identity are written before it
// is marked in use, and it is marked unused before they change. A program
// has one work file at a time; the spare entries cover a test process
// that opens several.
struct Entry {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX];
  dev_t dev = 0;
  ino_t ino = 0;
};
constexpr int table_size = 8;
extern Entry table[table_size];

// A work file open as host_path, the host file (dev, ino).
void add(const std::string& host_path, dev_t dev, ino_t ino);
// The file is no longer a work file of this run (renamed or closed).
void drop(const std::string& host_path);

// For the handler of a signal that ends the program: on SIGTERM and
// SIGHUP, every registered work file whose name still names that file is
// removed; other signals leave them. Async-signal-safe.
void on_terminating_signal(int sig);

// Installs handlers for SIGTERM and SIGHUP that remove the work files and
// then end the program as the signal would have; for a backend that has
// no signal handlers of its own (the headless one). A signal ignored when
// the program started (nohup) stays ignored.
void handle_terminating_signals();

}  // namespace dos_work_files
