// The two passes over the old C:\AUTOEXEC.BAT, callable on their own over
// open streams (tests and fuzzing feed them files of their own).
#pragma once
#include <cstdint>

struct DosFile;

// Outcomes of copy_autoexec_backup and rewrite_autoexec_lines.
constexpr int16_t rewrite_done = 0;
constexpr int16_t rewrite_read_error = 1;    // reading the old file failed
constexpr int16_t rewrite_backup_error = 2;  // writing the backup failed
constexpr int16_t rewrite_work_error = 3;    // writing the work file failed
constexpr int16_t rewrite_interrupted = 4;   // Esc or Ctrl-Break between lines
constexpr int16_t rewrite_no_memory = 5;     // a line too long for memory

// Copies every byte of old_file (opened "rb") to backup_file (opened
// "wb"), so the backup is the old file exactly. The streams are left open.
int16_t copy_autoexec_backup(DosFile* old_file, DosFile* backup_file);

// Copies every line of old_file (opened "rb") to work_file (opened "w",
// where "\n" becomes CR LF), adding "PATH <destination>;%PATH%" after the
// first run of PATH lines, or "PATH <destination>" at the end when the old
// file holds no PATH line. A line ends at LF, CR LF or a lone CR and is
// written with CR LF; its other bytes are kept; the first Ctrl-Z ends the
// text. Lines of any length are handled whole. With show_progress the
// total bar of the open progress window follows the characters read (CRs
// not counted) out of file_length, and the Esc poll runs before each line;
// without it no screen or keyboard call is made. The streams are left
// open; the caller commits and closes them.
int16_t rewrite_autoexec_lines(DosFile* old_file, DosFile* work_file, const char* destination,
                               uint32_t file_length, int16_t show_progress);
