// The line-by-line rewrite of C:\AUTOEXEC.BAT, callable on its own over
// any three open streams (tests and fuzzing feed it files of their own).
#pragma once
#include <cstdint>

struct DosFile;

// Outcomes of rewrite_autoexec_lines.
constexpr int16_t rewrite_done = 0;
constexpr int16_t rewrite_read_error = 1;    // reading the old file failed
constexpr int16_t rewrite_backup_error = 2;  // writing the backup failed
constexpr int16_t rewrite_work_error = 3;    // writing the work file failed
constexpr int16_t rewrite_interrupted = 4;   // Esc or Ctrl-Break between lines
constexpr int16_t rewrite_no_memory = 5;     // a line too long for memory

// Copies every line of old_file (opened "r") to backup_file and to
// work_file (both opened "w"), adding "PATH <destination>;%PATH%" after the
// first run of PATH lines, or "PATH <destination>" at the end when the old
// file holds no PATH line. Lines of any length are handled whole. With
// show_progress the total bar of the open progress window follows the
// characters read out of file_length, and the Esc poll runs before each
// line; without it no screen or keyboard call is made. The streams are
// left open; the caller commits and closes them.
int16_t rewrite_autoexec_lines(DosFile* old_file, DosFile* work_file, DosFile* backup_file,
                               const char* destination, uint32_t file_length,
                               int16_t show_progress);
