// The AUTOEXEC.BAT update: a new C:\AUTOEXEC.BAT holding the PATH
// command, or the old file rewritten line by line into C:\AUTOEXEC.TMP
// with the new PATH line added, the old file first copied byte for byte
// into a numbered backup C:\AUTOEXEC.nnn; the work file then takes the
// old file's place.
#include "autoexec_update.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "install.h"
#include "message_box.h"
#include "progress.h"
#include "settings.h"
#include "window_stack.h"

namespace {

constexpr const char* autoexec_name = "C:\\AUTOEXEC.BAT";
constexpr const char* work_name = "C:\\AUTOEXEC.TMP";
constexpr const char* progress_title = " Updating 'AUTOEXEC.BAT' file ";
constexpr int16_t full_bar = 95;
constexpr int16_t last_backup_number = 999;  // the extension has three digits

constexpr const char* open_error =
    "!! Fatal Error !!\n\nUnable to open 'C:\\AUTOEXEC.BAT', update aborted.";
constexpr const char* read_error =
    "!! Fatal Error !!\n\nAn error occured will reading from 'AUTOEXEC.BAT'\n\nupdate aborted.";
constexpr const char* backup_error =
    "!! Fatal Error !!\n\nAn error occured will writing to backup file.\n\nupdate aborted.";
constexpr const char* work_error =
    "!! Fatal Error !!\n\nAn error occured will writing to 'AUTOEXEC.TMP'\n\nupdate aborted.";

// Room for "PATH ", a destination of InstallSettings and ";%PATH%".
constexpr size_t command_size = sizeof InstallSettings.destination + 16;

// The old file is read in blocks; a line is gathered from them into a
// buffer that grows to the longest line met, so that every line is
// classified and copied whole, whatever its length, and bytes of any
// value (a NUL among them) are carried over.
char block[512];
size_t block_used = 0;
size_t block_filled = 0;
bool text_over = false;  // the end of the file or its first Ctrl-Z met
char* line = nullptr;
size_t line_capacity = 0;

constexpr char ctrl_z = 26;

// Refills the block when it is used up; false on a read error.
bool fill_block(DosFile* file) {
  if (block_used < block_filled) return true;
  block_filled = dos_fread(block, 1, sizeof block, file);
  block_used = 0;
  return !dos_ferror(file);
}

// Appends count bytes to the line being gathered; false when memory runs
// out.
bool add_to_line(const char* bytes, size_t count, size_t* length) {
  if (count == 0) return true;
  if (*length + count > line_capacity) {
    size_t capacity = line_capacity ? line_capacity : 128;
    while (capacity < *length + count) capacity *= 2;
    char* grown = static_cast<char*>(realloc(line, capacity));
    if (!grown) return false;
    line = grown;
    line_capacity = capacity;
  }
  memcpy(line + *length, bytes, count);
  *length += count;
  return true;
}

// Reads the next line of the text into line, without its line end: a
// line ends at LF, at CR LF, or at a CR not followed by LF, and the text
// ends at the end of the file or at its first Ctrl-Z. *ended tells
// whether a line end followed the line; *characters grows by the bytes
// consumed that are not CRs, as a DOS text-mode read would count them.
// 1 for a line, 0 at the end of the text, -1 on a read error, -2 when
// memory runs out.
int read_line(DosFile* file, size_t* length, bool* ended, uint32_t* characters) {
  *length = 0;
  *ended = false;
  while (!text_over) {
    if (!fill_block(file)) return -1;
    if (block_filled == 0) {
      text_over = true;
      break;
    }
    const char* start = block + block_used;
    size_t available = block_filled - block_used;
    size_t take = 0;
    while (take < available && start[take] != '\n' && start[take] != '\r' && start[take] != ctrl_z)
      ++take;
    if (!add_to_line(start, take, length)) return -2;
    *characters += static_cast<uint32_t>(take);
    block_used += take;
    if (take == available) continue;

    char stop = block[block_used++];
    if (stop == ctrl_z) {
      text_over = true;
      break;
    }
    *ended = true;
    if (stop == '\n') {
      *characters += 1;
      return 1;
    }
    // A CR: the LF right after it, perhaps in the next block, belongs to
    // the same line end.
    if (!fill_block(file)) return -1;
    if (block_used < block_filled && block[block_used] == '\n') {
      ++block_used;
      *characters += 1;
    }
    return 1;
  }
  return *length > 0 ? 1 : 0;
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// An ASCII letter, digit or '_': a byte that continues a word.
bool word_byte(char c) {
  char u = upper_ascii(c);
  return (u >= 'A' && u <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the upper-case form of text (ASCII letters raised, every other
// byte as it is) holds word at offset at.
bool upper_has_at(const char* text, size_t length, size_t at, const char* word) {
  size_t word_length = strlen(word);
  if (at + word_length > length) return false;
  for (size_t i = 0; i < word_length; ++i)
    if (upper_ascii(text[at + i]) != word[i]) return false;
  return true;
}

// Whether the upper-case form of text contains needle, byte for byte.
bool upper_contains(const char* text, size_t length, const char* needle) {
  const size_t needle_length = strlen(needle);
  for (size_t i = 0; i + needle_length <= length; ++i)
    if (upper_has_at(text, length, i, needle)) return true;
  return false;
}

// A label, a "::" comment or a REM line: after leading blanks, tabs and
// '@' characters, a ':' or the word REM. DOS runs none of these.
bool comment_line(const char* text, size_t length) {
  size_t at = 0;
  while (at < length && (text[at] == ' ' || text[at] == '\t' || text[at] == '@')) ++at;
  if (at < length && text[at] == ':') return true;
  return upper_has_at(text, length, at, "REM") && (at + 3 == length || !word_byte(text[at + 3]));
}

// A line that holds the word PATH, not as a part of a longer name such as
// NLSPATH or Z_PATH, and is no comment: a line that may set the PATH.
bool path_line(const char* text, size_t length) {
  if (comment_line(text, length)) return false;
  for (size_t i = 0; i + 4 <= length; ++i) {
    if (!upper_has_at(text, length, i, "PATH")) continue;
    if ((i == 0 || !word_byte(text[i - 1])) && (i + 4 == length || !word_byte(text[i + 4])))
      return true;
  }
  return false;
}

// The files of one update, closed by whichever way it ends.
DosFile* old_file = nullptr;
DosFile* work_file = nullptr;
DosFile* backup_file = nullptr;

void close_files() {
  if (old_file) dos_fclose(old_file);
  if (work_file) dos_fclose(work_file);
  if (backup_file) dos_fclose(backup_file);
  old_file = work_file = backup_file = nullptr;
}

// Every failure ends the program in the exit box; the files still open
// are closed first, which writes out what they buffered, as the end of
// the program would.
[[noreturn]] void update_failed(const char* text) {
  close_files();
  message_box(2, text, 1);
  exit_installer();  // the exit box ends the program itself
}

[[noreturn]] void create_new_autoexec() {
  DosFile* file = dos_fopen(autoexec_name, "w");
  if (!file)
    update_failed("!! Fatal Error !!\n\nFile 'C:\\AUTOEXEC.BAT' not found, and I was unable\n"
                  "to create a new one.\n\nUpdate aborted.");
  work_file = file;
  progress_open(progress_title, 1);

  char command[command_size];
  snprintf(command, sizeof command, "PATH %s", InstallSettings.destination);
  dos_fputs(command, file);
  dos_fputs("\n", file);
  // The layer carries the PATH command out itself; no shell sees it.
  dos_system(command);

  // A file that did not get its line is not reported as created: it is
  // removed again, so the disk is as it was before.
  bool written = dos_fcommit(file) == 0 && !dos_ferror(file);
  work_file = nullptr;
  if (dos_fclose(file) != 0) written = false;
  if (!written) {
    dos_remove(autoexec_name);
    update_failed("!! Fatal Error !!\n\nUnable to write the new 'C:\\AUTOEXEC.BAT'.\n\n"
                  "Update aborted.");
  }

  progress_update(0, full_bar, nullptr);
  progress_finish("  Update completed  ");

  char text[384];
  snprintf(text, sizeof text,
           "The 'AUTOEXEC.BAT' file was sucessfully created.\n\n"
           "You should reboot your computer, so that\nthe new PATH will be used.\n\n"
           "Installation completed, type '%s' to execute.",
           InstallManifest.program_name);
  message_box(2, text, 1);
  exit_installer();
}

}  // namespace

int16_t copy_autoexec_backup(DosFile* old_stream, DosFile* backup_stream) {
  for (;;) {
    size_t count = dos_fread(block, 1, sizeof block, old_stream);
    if (dos_ferror(old_stream)) return rewrite_read_error;
    if (count == 0) return rewrite_done;
    dos_fwrite(block, 1, count, backup_stream);
    if (dos_ferror(backup_stream)) return rewrite_backup_error;
  }
}

int16_t rewrite_autoexec_lines(DosFile* old_stream, DosFile* work_stream, const char* destination,
                               uint32_t file_length, int16_t show_progress) {
  char new_line[command_size];
  snprintf(new_line, sizeof new_line, "PATH %s;%%PATH%%", destination);

  bool path_line_seen = false;
  bool new_line_present = false;
  bool at_mark = false;
  bool last_line_ended = true;
  uint32_t characters_done = 0;
  int value_shown = -1;  // the bar value last drawn; -1 before the first line
  block_used = block_filled = 0;
  text_over = false;

  for (;;) {
    if (show_progress) poll_escape();
    if (interrupted) return rewrite_interrupted;

    size_t length = 0;
    bool ended = false;
    int got = read_line(old_stream, &length, &ended, &characters_done);
    if (got == -1) return rewrite_read_error;
    if (got == -2) return rewrite_no_memory;
    if (got == 0) break;

    if (path_line(line, length)) {
      at_mark = upper_ascii(line[0]) == '@';
      if (upper_contains(line, length, new_line)) new_line_present = true;
      path_line_seen = true;
    } else if (path_line_seen && !new_line_present) {
      // The first line after the first run of PATH lines.
      if (at_mark) dos_fputs("@", work_stream);
      dos_fputs(new_line, work_stream);
      dos_fputs("\n", work_stream);
      new_line_present = true;
    }

    dos_fwrite(line, 1, length, work_stream);
    if (ended) dos_fputs("\n", work_stream);
    if (dos_ferror(work_stream)) return rewrite_work_error;
    last_line_ended = ended;

    // The bar after every line; drawn with the value it already shows it
    // would leave the screen as it is, so it is drawn only when the value
    // moves.
    if (show_progress && file_length > 0) {
      const int16_t value = percent_done(characters_done, file_length);
      if (value != value_shown) {
        progress_update(0, value, nullptr);
        value_shown = value;
      }
    }
  }

  if (show_progress) progress_update(0, full_bar, nullptr);

  // What goes after the last line. A last line without a line end gets
  // one only when a line follows it, so the added line stands on a line
  // of its own; otherwise the new file ends as the old one did.
  bool add_plain = !path_line_seen;
  bool add_new = path_line_seen && !new_line_present;
  if ((add_plain || add_new) && !last_line_ended) dos_fputs("\n", work_stream);
  if (add_plain) {
    dos_fputs("PATH ", work_stream);
    dos_fputs(destination, work_stream);
    dos_fputs("\n", work_stream);
  } else if (add_new) {
    if (at_mark) dos_fputs("@", work_stream);
    dos_fputs(new_line, work_stream);
    dos_fputs("\n", work_stream);
  }
  // No line follows the addition whose test would catch its failure.
  if (dos_ferror(work_stream)) return rewrite_work_error;
  return rewrite_done;
}

void update_autoexec() {
  close_files();
  // A work file left by an update that was stopped is never put in place:
  // it may hold only part of the lines. Without C:\AUTOEXEC.BAT a new one
  // is made; the next rewrite simply writes over the work file.
  if (!dos_exists(autoexec_name)) create_new_autoexec();

  // The old file is read twice, in binary: first copied whole into the
  // backup, then line by line into the work file.
  old_file = dos_fopen(autoexec_name, "rb");
  if (!old_file) update_failed(open_error);
  int64_t length = dos_filelength(old_file);
  uint32_t file_length = length > 0 ? static_cast<uint32_t>(length) : 0;

  // The first free backup number. When all of 001 to 999 are taken there
  // is no name left, and nothing is changed.
  char backup_name[32];
  int16_t n = 1;
  for (;;) {
    snprintf(backup_name, sizeof backup_name, "C:\\AUTOEXEC.%03d", n);
    if (!dos_exists(backup_name)) break;
    if (n == last_backup_number)
      update_failed("!! Fatal Error !!\n\n"
                    "The backup names 'C:\\AUTOEXEC.001' to 'C:\\AUTOEXEC.999'\n"
                    "are all taken; 'C:\\AUTOEXEC.BAT' was not changed.\n\n"
                    "Remove old backups and run the installer again.\n\n"
                    "update aborted.");
    ++n;
  }

  // Refused also while another run writes its own C:\AUTOEXEC.TMP, which
  // is left alone.
  work_file = dos_create_work_file(work_name, "w");
  if (!work_file)
    update_failed("!! Fatal Error !!\n\nUnable to open working file for AUTOEXEC.TMP\n\n"
                  "update aborted.");
  backup_file = dos_fopen(backup_name, "wb");
  if (!backup_file)
    update_failed("!! Fatal Error !!\n\nUnable to open backup file for AUTOEXEC.BAT\n\n"
                  "update aborted.");

  progress_open(progress_title, 1);

  // The backup is made, on the disk and closed, before a line goes to the
  // work file: it is the one copy of the old bytes once the work file
  // takes the old file's place.
  switch (copy_autoexec_backup(old_file, backup_file)) {
    case rewrite_done:
      break;
    case rewrite_read_error:
      update_failed(read_error);
    default:
      update_failed(backup_error);
  }
  if (dos_fcommit(backup_file) != 0) update_failed(backup_error);
  int backup_closed = dos_fclose(backup_file);
  backup_file = nullptr;
  if (backup_closed != 0) update_failed(backup_error);

  dos_fclose(old_file);
  old_file = dos_fopen(autoexec_name, "rb");
  if (!old_file) update_failed(open_error);

  switch (rewrite_autoexec_lines(old_file, work_file, InstallSettings.destination, file_length, 1)) {
    case rewrite_done:
      break;
    case rewrite_read_error:
    case rewrite_no_memory:
      update_failed(read_error);
    case rewrite_work_error:
      update_failed(work_error);
    default:  // interrupted
      close_exploding_window();
      update_failed("Installation aborted.");
  }

  // The work file must be wholly on the disk before the old file goes:
  // what the stream still buffers can fail to be written.
  if (dos_fcommit(work_file) != 0) update_failed(work_error);
  dos_fclose(old_file);
  old_file = nullptr;

  // The work file, still open and so locked against another run, takes
  // the old file's place in one step: there is no moment without either.
  if (dos_replace(work_file, autoexec_name) != 0) {
    char text[384];
    snprintf(text, sizeof text,
             "!! Fatal Error !!\n\n"
             "Unable to rename 'C:\\AUTOEXEC.TMP' to 'C:\\AUTOEXEC.BAT'.\n\n"
             "The new contents are in 'C:\\AUTOEXEC.TMP',\n"
             "the old ones in '%s'.\n\nupdate aborted.",
             backup_name);
    update_failed(text);
  }
  // Committed before it took its place; a close that fails (the new
  // name could not be synced, or the host lost data at the close) means
  // the new file is not surely on the disk. It has its name already, and
  // the old contents are in the backup.
  int work_closed = dos_fclose(work_file);
  work_file = nullptr;
  if (work_closed != 0) update_failed(work_error);

  progress_finish("  Update completed  ");

  char text[384];
  snprintf(text, sizeof text,
           "The 'AUTOEXEC.BAT' file was sucessfully updated.\n\n"
           "Backup copy stored in 'C:\\AUTOEXEC.%03d'\n\n"
           "You should reboot your computer, so that\nthe new PATH will be used.\n\n"
           "Installation completed, type '%s' to execute.",
           n, InstallManifest.program_name);
  message_box(2, text, 1);
  exit_installer();
}
