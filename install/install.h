// The installer's records and entry points, shared by its modules.
#pragma once
#include <cstdint>

struct InstallManifestRecord {
  const char* program_name;         // "SELMASK"
  const char* default_destination;  // "C:\KESTOR"
  uint32_t required_bytes;          // total size of files, measured at build time
  int16_t file_count;
  const char* const* files;         // bare names, copied in this order
};
extern const InstallManifestRecord InstallManifest;

struct InstallSettingsRecord {
  int16_t source = 1;        // 0 floppy, 1 hard disk (current directory)
  int16_t floppy_drive = 0;  // 0 A, 1 B
  char destination[128] = "";
};
extern InstallSettingsRecord InstallSettings;

// The shared dialogs in the installer's variant, with its endings and help.
void use_installer_dialogs();

// Start-up, title screen and the two endings.
[[noreturn]] void run_installer();
[[noreturn]] void exit_installer();
[[noreturn]] void abort_installation();
void on_ctrl_break();

// The installation information dialog.
void ask_install_settings();
int16_t choose_one_of_two(const char* prompt, const char* first, const char* second,
                          int16_t row, int16_t col, int16_t* value);
int32_t free_disk_space(int drive);
extern const char* const installer_help_lines[8];

// The copy engine and the PATH update.
void copy_files();
void wait_for_disk();
[[noreturn]] void offer_path_update();
[[noreturn]] void update_autoexec();
