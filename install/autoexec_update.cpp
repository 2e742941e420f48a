// The AUTOEXEC.BAT update: a new C:\AUTOEXEC.BAT holding the PATH
// command, or the old file rewritten line by line into C:\AUTOEXEC.TMP
// with the new PATH line added, every old line also kept in a numbered
// backup C:\AUTOEXEC.nnn; the work file then takes the old file's place.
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

// Room for "PATH ", a destination of InstallSettings and ";%PATH%".
constexpr size_t command_size = sizeof InstallSettings.destination + 16;

// The old file is read in blocks; a line is gathered from them into a
// buffer that grows to the longest line met, so that every line is
// classified and copied whole, whatever its length, and bytes of any
// value (a NUL among them) are carried over.
char block[512];
size_t block_used = 0;
size_t block_filled = 0;
char* line = nullptr;
size_t line_capacity = 0;

// Reads the next line with its line end into line; its length, 0 at the
// end of the input, or -1 (read error) / -2 (no memory).
long read_line(DosFile* file, size_t* length) {
  *length = 0;
  for (;;) {
    if (block_used == block_filled) {
      block_filled = dos_fread(block, 1, sizeof block, file);
      block_used = 0;
      if (dos_ferror(file)) return -1;
      if (block_filled == 0) return static_cast<long>(*length);
    }
    const char* start = block + block_used;
    size_t available = block_filled - block_used;
    const char* end = static_cast<const char*>(memchr(start, '\n', available));
    size_t take = end ? static_cast<size_t>(end - start) + 1 : available;
    if (*length + take + 1 > line_capacity) {
      size_t capacity = line_capacity ? line_capacity : 128;
      while (capacity < *length + take + 1) capacity *= 2;
      char* grown = static_cast<char*>(realloc(line, capacity));
      if (!grown) return -2;
      line = grown;
      line_capacity = capacity;
    }
    memcpy(line + *length, start, take);
    *length += take;
    block_used += take;
    if (end) return static_cast<long>(*length);
  }
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the upper-case form of text (ASCII letters raised, every other
// byte as it is) contains needle, byte for byte.
bool upper_contains(const char* text, size_t length, const char* needle) {
  size_t needle_length = strlen(needle);
  if (needle_length > length) return false;
  for (size_t i = 0; i + needle_length <= length; ++i) {
    size_t j = 0;
    while (j < needle_length && upper_ascii(text[i + j]) == needle[j]) ++j;
    if (j == needle_length) return true;
  }
  return false;
}

// Whether text contains word, made of upper-case ASCII letters only, in
// any case: upper_contains for such a word, one OR per byte. A byte ORed
// with 0x20 is a letter's lower case exactly when the byte is that letter
// in either case, so no other byte value ever matches.
bool contains_letters_any_case(const char* text, size_t length, const char* word) {
  const size_t word_length = strlen(word);
  if (word_length > length) return false;
  const char first = static_cast<char>(word[0] | 0x20);
  for (size_t i = 0; i + word_length <= length; ++i) {
    if (static_cast<char>(text[i] | 0x20) != first) continue;
    size_t j = 1;
    while (j < word_length && static_cast<char>(text[i + j] | 0x20) == static_cast<char>(word[j] | 0x20))
      ++j;
    if (j == word_length) return true;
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

int16_t rewrite_autoexec_lines(DosFile* old_stream, DosFile* work_stream, DosFile* backup_stream,
                               const char* destination, uint32_t file_length,
                               int16_t show_progress) {
  char new_line[command_size];
  snprintf(new_line, sizeof new_line, "PATH %s;%%PATH%%", destination);

  bool path_line_seen = false;
  bool new_line_present = false;
  bool at_mark = false;
  bool last_line_ended = true;
  uint32_t characters_done = 0;
  int value_shown = -1;  // the bar value last drawn; -1 before the first line
  block_used = block_filled = 0;

  for (;;) {
    if (show_progress) poll_escape();
    if (interrupted) return rewrite_interrupted;

    size_t length = 0;
    long got = read_line(old_stream, &length);
    if (got == -1) return rewrite_read_error;
    if (got == -2) return rewrite_no_memory;
    if (length == 0) break;

    dos_fwrite(line, 1, length, backup_stream);
    if (dos_ferror(backup_stream)) return rewrite_backup_error;

    // A PATH line names PATH anywhere and REM nowhere, in any case.
    if (contains_letters_any_case(line, length, "PATH") &&
        !contains_letters_any_case(line, length, "REM")) {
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
    if (dos_ferror(work_stream)) return rewrite_work_error;
    last_line_ended = line[length - 1] == '\n';

    characters_done += static_cast<uint32_t>(length);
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
  // one in the work file, so the added line stands on a line of its own;
  // the backup keeps that line as it was read.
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
  // The old file is removed only once the work file is complete on the
  // disk, so a work file without an old file beside it is a finished
  // update that was stopped (a reset, a power cut) before its rename. It
  // is put in place first: a new one-line file would drop every line of
  // the user's AUTOEXEC.BAT.
  if (!dos_exists(autoexec_name) && dos_exists(work_name)) dos_rename(work_name, autoexec_name);
  if (!dos_exists(autoexec_name)) create_new_autoexec();

  old_file = dos_fopen(autoexec_name, "r");
  if (!old_file)
    update_failed("!! Fatal Error !!\n\nUnable to open 'C:\\AUTOEXEC.BAT', update aborted.");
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
  backup_file = dos_fopen(backup_name, "w");
  if (!backup_file)
    update_failed("!! Fatal Error !!\n\nUnable to open backup file for AUTOEXEC.BAT\n\n"
                  "update aborted.");

  progress_open(progress_title, 1);

  const char* read_error =
      "!! Fatal Error !!\n\nAn error occured will reading from 'AUTOEXEC.BAT'\n\nupdate aborted.";
  const char* backup_error =
      "!! Fatal Error !!\n\nAn error occured will writing to backup file.\n\nupdate aborted.";
  const char* work_error =
      "!! Fatal Error !!\n\nAn error occured will writing to 'AUTOEXEC.TMP'\n\nupdate aborted.";

  switch (rewrite_autoexec_lines(old_file, work_file, backup_file, InstallSettings.destination,
                                 file_length, 1)) {
    case rewrite_done:
      break;
    case rewrite_read_error:
    case rewrite_no_memory:
      update_failed(read_error);
    case rewrite_backup_error:
      update_failed(backup_error);
    case rewrite_work_error:
      update_failed(work_error);
    default:  // interrupted
      close_exploding_window();
      update_failed("Installation aborted.");
  }

  // Both new files must be wholly on the disk before the old file goes:
  // what the streams still buffer can fail to be written, and the old
  // contents then live only in the backup.
  if (dos_fcommit(work_file) != 0) update_failed(work_error);
  if (dos_fcommit(backup_file) != 0) update_failed(backup_error);
  dos_fclose(old_file);
  old_file = nullptr;
  int backup_closed = dos_fclose(backup_file);
  backup_file = nullptr;
  if (backup_closed != 0) update_failed(backup_error);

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
  dos_fclose(work_file);  // committed before it took its place
  work_file = nullptr;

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
