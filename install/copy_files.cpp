// The copy engine: asks for the installation disk when the files come
// from a floppy, then copies the manifest's files into the destination in
// 512-byte blocks with a file bar and a total bar. Every failure ends the
// program in the exit box.
#include <cstdio>

#include "bios.h"
#include "dos.h"
#include "install.h"
#include "message_box.h"
#include "progress.h"
#include "settings.h"

namespace {

constexpr int block_size = 512;
constexpr int16_t full_bar = 95;
constexpr int no_disk_status = 0x80;  // BIOS time-out: drive not ready

// The files being copied, kept where the endings can reach them.
DosFile* source_file = nullptr;
DosFile* destination_file = nullptr;
unsigned char block[block_size];

uint32_t file_length = 0;   // length of the file being copied
uint32_t file_copied = 0;   // bytes of that file copied so far
uint32_t total_copied = 0;  // bytes copied in total

// The bar values last drawn for the file being copied; -1 before its
// first block. Every value above a full bar is kept as full_bar + 1: the
// window draws none of them, so they all leave the same screen.
int file_value_shown = -1;
int total_value_shown = -1;

int shown_value(int16_t value) { return value > full_bar ? full_bar + 1 : value; }

// Closes what is open; the results of closing are not examined.
void close_files() {
  if (source_file) dos_fclose(source_file);
  if (destination_file) dos_fclose(destination_file);
  source_file = nullptr;
  destination_file = nullptr;
}

[[noreturn]] void exit_box(const char* text) {
  message_box(2, text, 1);
  exit_installer();  // the exit box ends the program itself
}

// A read or write error ends the run with the partial copy left on disk:
// it is closed first, which writes out what was buffered.
[[noreturn]] void copy_failed(const char* text) {
  close_files();
  exit_box(text);
}

// Copies one manifest file; returns only when it is complete.
void copy_one_file(const char* name) {
  char source_path[160];
  char destination_path[sizeof InstallSettings.destination + 16];

  if (InstallSettings.source == 0)
    snprintf(source_path, sizeof source_path, "%c:\\%s", InstallSettings.floppy_drive + 65, name);
  else
    snprintf(source_path, sizeof source_path, "%s", name);

  if (!dos_exists(source_path))
    exit_box("!! Fatal Error !!\n\nOne of the required programs was not found\n\n"
             "Installation aborted.");

  source_file = dos_fopen(source_path, "rb");
  if (!source_file) exit_box("!! Fatal Error !!\n\nUnable to open one of the required programs.");
  int64_t length = dos_filelength(source_file);
  file_length = length > 0 ? static_cast<uint32_t>(length) : 0;

  snprintf(destination_path, sizeof destination_path, "%s\\%s", InstallSettings.destination,
           name);

  // Installing from the current directory into that same directory: the
  // source already is the installed file, and opening it for writing
  // would empty it. It is left as it is and counts as copied, block by
  // block, so the total bar ends where a copy would have left it.
  if (dos_same_file(source_path, destination_path)) {
    close_files();
    progress_update(2, 0, name);
    for (uint32_t done = 0; done < file_length;) {
      uint32_t count = file_length - done < block_size ? file_length - done : block_size;
      done += count;
      total_copied += count;
      progress_update(0, percent_done(total_copied, InstallManifest.required_bytes), nullptr);
    }
    progress_update(1, full_bar, nullptr);
    return;
  }

  destination_file = dos_fopen(destination_path, "wb");
  if (!destination_file) {
    close_files();
    exit_box("!! Fatal Error !!\n\nUnable to open output file.\n\nInstallation aborted.");
  }

  progress_update(2, 0, name);
  file_copied = 0;
  file_value_shown = total_value_shown = -1;

  for (;;) {
    if (poll_escape() || interrupted) {
      close_files();
      dos_remove(destination_path);
      exit_box("Installation aborted.");
    }
    size_t count = dos_fread(block, 1, block_size, source_file);
    if (dos_ferror(source_file))
      copy_failed("!! Fatal Error !!\n\nAn error occured while reading.\n\nInstallation aborted.");
    if (count == 0) break;
    dos_fwrite(block, 1, count, destination_file);
    if (dos_ferror(destination_file))
      copy_failed("!! Fatal Error !!\n\nAn error occured while outputing\n\nInstallation aborted.");
    file_copied += static_cast<uint32_t>(count);
    total_copied += static_cast<uint32_t>(count);
    // Both bars after every block. Drawn with the values they already
    // show, the two bars leave every cell and the cursor as they were, so
    // they are drawn again only when a value moves: the screen after each
    // block is the same, without some 40 cells and two numbers put per
    // 512 bytes.
    const int16_t file_value = percent_done(file_copied, file_length);
    const int16_t total_value = percent_done(total_copied, InstallManifest.required_bytes);
    if (shown_value(file_value) != file_value_shown || shown_value(total_value) != total_value_shown) {
      progress_update(1, file_value, nullptr);
      progress_update(0, total_value, nullptr);
      file_value_shown = shown_value(file_value);
      total_value_shown = shown_value(total_value);
    }
  }

  // The last blocks may still sit in the stream's buffer: a disk that
  // fills up while they are written out fails here, not in the loop, and
  // a copy that is not all on disk is never reported as installed.
  if (dos_fclose(destination_file) != 0) {
    destination_file = nullptr;
    copy_failed("!! Fatal Error !!\n\nAn error occured while outputing\n\nInstallation aborted.");
  }
  destination_file = nullptr;
  close_files();
  progress_update(1, full_bar, nullptr);
}

}  // namespace

void wait_for_disk() {
  char prompt[64];
  char text[128];
  snprintf(prompt, sizeof prompt, "Insert installation disk in drive %c",
           InstallSettings.floppy_drive + 65);
  snprintf(text, sizeof text, "%s", prompt);
  bool failed_before = false;
  for (;;) {
    message_box(1, text, 1);
    if (interrupted) exit_box("Installation aborted.");
    if (bios_disk_status(InstallSettings.floppy_drive) != no_disk_status) return;
    if (!failed_before) {
      snprintf(text, sizeof text, "!! No disk detected in specified floppy drive !!\n\n%s", prompt);
      failed_before = true;
    }
  }
}

void copy_files() {
  close_files();
  if (InstallSettings.source == 0) wait_for_disk();

  char title[64];
  snprintf(title, sizeof title, "  Installing %s  ", InstallManifest.program_name);
  progress_open(title, 2);
  total_copied = 0;

  for (int16_t i = 0; i < InstallManifest.file_count; ++i) copy_one_file(InstallManifest.files[i]);

  progress_finish("  Installation completed  ");
}
