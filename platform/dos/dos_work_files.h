// The work files a program is writing (QBASIC.MOD, C:\AUTOEXEC.TMP) until
// they are put in place or closed. A signal that ends the program from
// outside (SIGTERM, SIGHUP) removes them: the partial work of a run that
// is being killed is of no use to anyone, and a large one fills the disk.
// Ctrl-Break is no such signal; its ending keeps them. On Windows, closing
// the console is that ending.
#pragma once
#include <climits>
#include <csignal>
#include <string>

#include "host_files.h"

namespace dos_work_files {

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif
// The table of work files: fixed, so that a signal handler reads it
// without allocating. An entry's path and identity are written before it
// is marked in use, and it is marked unused before they change (signal
// fences keep the compiler to that order; on POSIX the handler runs in
// the thread that fills the table, as the helper threads take no such
// signals, and on Windows the console's handler thread reads it on a
// processor that keeps stores in their order). A
// program has one work file at a time, and a move's hidden copy beside
// it; the spare entries cover a test process that opens several.
struct Entry {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX];
  host::FileIdentity file;
};
constexpr int table_size = 8;
extern Entry table[table_size];

// A work file open as host_path, the host file it is; false when it
// cannot be registered (the path is too long for the table, or the table
// is full), and then it must not be made.
bool add(const std::string& host_path, const host::FileIdentity& file);
// The file is no longer a work file of this run (renamed or closed).
void drop(const std::string& host_path);
// For a move between two file systems: its hidden copy is a work file
// while it exists.
extern const host::CopyWatch copy_watch;

// For the handler of a signal that ends the program: on SIGTERM and
// SIGHUP, every registered work file whose name still names that file is
// removed; other signals leave them. Async-signal-safe. (Windows: the
// console's close, logoff or shutdown passes SIGTERM.)
void on_terminating_signal(int sig);

// Installs handlers for SIGTERM and SIGHUP that remove the work files and
// then end the program as the signal would have; for a backend that has
// no signal handlers of its own (the headless one). A signal ignored when
// the program started (nohup) stays ignored. Nothing on Windows, which
// has no such signals.
void handle_terminating_signals();

}  // namespace dos_work_files
