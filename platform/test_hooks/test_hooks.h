// Switches for tests, in a library only tests, tools, benchmarks and fuzz
// targets link (platform_test_hooks): the programs' binaries hold none of
// them, and nothing on their paths asks whether a test is running.
#pragma once
#include <cstdint>
#include <functional>

namespace machine {
// Everything back to the start state: the machine (screen, keyboard,
// backend; the exit hook stays), the kit and the DOS services, which read
// the environment again.
void reset();
// The machine's exit, once the display is put back, calls the hook (for
// instance a throw that a test catches) before the process would end.
// nullptr: the process ends.
void set_exit_hook(std::function<void(int)> hook);
}  // namespace machine

// The kit back to its start state (no windows, no hot keys); copies of the
// screen never restored are freed.
void kit_reset();
// Makes the n-th kit allocation from now fail (0 or less: none); only
// that one fails.
void kit_test_fail_allocation(int nth);

// Drives, current directories, environment and the open state read again
// from the host environment; the work-file table emptied and the
// read- and write-failure hooks cleared.
void dos_reset();

// Reads of a file whose host or DOS name ends with the suffix (case
// ignored; checked when the file is opened for reading) fail with the
// error indicator set once after_bytes have been delivered. nullptr
// clears; so does dos_reset().
void dos_test_fail_reads(const char* host_or_dos_name_suffix, int64_t after_bytes);
// Writes to a file whose host or DOS name ends with the suffix (case
// ignored; checked when the file is opened for writing, work files
// included) fail as on a full disk once after_bytes have gone out: the
// error indicator is set, and the file's flush, commit, replace and close
// fail. nullptr clears; so does dos_reset().
void dos_test_fail_writes(const char* host_or_dos_name_suffix, int64_t after_bytes);
