// The installation information dialog: where the files come from, where
// they go, and whether the destination drive can take them.
#include <cstdio>
#include <cstring>

#include "bios.h"
#include "dos.h"
#include "input_field.h"
#include "install.h"
#include "keys.h"
#include "kit.h"
#include "message_box.h"
#include "settings.h"
#include "window_stack.h"

InstallSettingsRecord InstallSettings;

namespace {

constexpr int16_t field_attr = 112;     // black on light grey
constexpr int16_t selected_attr = 14;   // yellow on black
constexpr int16_t highlight_attr = 116; // red on light grey

[[noreturn]] void exit_box(const char* text) {
  message_box(2, text, 1);
  exit_installer();  // the exit box ends the program itself
}

void draw_choices(const char* first, const char* second, int16_t row, int16_t col,
                  int16_t first_attr, int16_t second_attr) {
  kit_print(row, col, first_attr, first);
  kit_print(row, col + static_cast<int>(strlen(first)), second_attr, second);
}

// The destination as typed: it ends at its first blank, and a backslash
// that ended the typed text is dropped (a blank before it has already
// cut it off).
void tidy_destination(char* text) {
  size_t typed_length = strlen(text);
  char* blank = strchr(text, ' ');
  if (blank) *blank = '\0';
  if (typed_length > 0 && strlen(text) == typed_length && text[typed_length - 1] == '\\')
    text[typed_length - 1] = '\0';
}

// Steps the destination entry to a usable directory; returns the DOS drive
// number for the free-space query (0 = the current drive).
int ask_destination(int16_t row) {
  for (;;) {
    if (input_field("Enter drive and pathname to install to : ", InstallSettings.destination,
                    row, 3, 18, 0) == -1)
      abort_installation();
    char* destination = InstallSettings.destination;

    if (destination[0] == '\0') {
      if (message_box(0, "Do you want to install into your current directory? ", 1) == 0) continue;
      char current[sizeof InstallSettings.destination];
      if (dos_getcwd(current, sizeof current) != 0) {
        // A host directory whose DOS name does not fit the destination is
        // refused rather than cut short and used.
        message_box(1, "The name of the current directory is too long.\n\n"
                       "Please enter the destination directory.", 1);
        continue;
      }
      memcpy(destination, current, sizeof current);
      return 0;
    }

    if (destination[1] != ':' || destination[2] != '\\') {
      message_box(1,
                  "You must enter both the drive, and\n"
                  "the path name to the directory to\n"
                  "install the software in, as in ...\n\n"
                  "C:\\SELMASK",
                  1);
      continue;
    }

    tidy_destination(destination);
    if (!dos_exists(destination)) {
      char question[200];
      snprintf(question, sizeof question, "Error: directory '%s' not found.\n\nDo you wish to create it? ",
               destination);
      if (message_box(0, question, 1) == 0) continue;
      if (dos_mkdir(destination) != 0)
        exit_box("!! Fatal Error !! Unable to create destination directory\n\nInstallation aborted");
    }
    // The drive letter counts without regard to case (Caps Lock's swap
    // turns a C typed with Shift into c); the text stays as typed.
    unsigned char letter = static_cast<unsigned char>(destination[0]);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
    return letter - 64;
  }
}

}  // namespace

int16_t choose_one_of_two(const char* prompt, const char* first, const char* second,
                          int16_t row, int16_t col, int16_t* value) {
  int16_t first_attr = *value == 0 ? selected_attr : field_attr;
  int16_t second_attr = *value == 0 ? field_attr : selected_attr;
  kit_print(row, col, field_attr, prompt);
  int16_t choices_col = static_cast<int16_t>(col + strlen(prompt));
  draw_choices(first, second, row, choices_col, first_attr, second_attr);
  kit_hide_cursor();

  for (;;) {
    if (interrupted) {
      close_exploding_window();
      exit_box("Installation aborted.");
    }
    // Polling through DOS lets it notice Ctrl-Break while the field waits.
    if (!dos_kbhit()) continue;
    int ch = dos_getch();
    int extended = ch == 0 ? dos_getch() : -1;

    if (ch == 27) {
      close_exploding_window();
      return -1;
    }
    if (extended == key::ext_f1) {
      show_help();
    } else if (extended == key::ext_alt_x) {
      abort_installation();
    } else if (ch == 13 || ch == 10) {
      *value = first_attr == selected_attr ? 0 : 1;
      return 1;
    } else if (extended == key::ext_left || extended == key::ext_right) {
      int16_t swap = first_attr;
      first_attr = second_attr;
      second_attr = swap;
      draw_choices(first, second, row, choices_col, first_attr, second_attr);
    } else {
      kit_sound(5000, 3);
    }
  }
}

void ask_install_settings() {
  interrupted = 0;
  if (!open_exploding_window(6, 8, 14, 73, 1, 112, 112)) fatal_exit(1);
  add_window_shadow();
  char title[80];
  snprintf(title, sizeof title, "  Installation Infomation for %s  ", InstallManifest.program_name);
  kit_window_title(title, 113);
  kit_window_bottom_text(" [ESC] ", 5, highlight_attr);
  kit_window_bottom_text("Abort ", 12, field_attr);
  kit_window_bottom_text(" [\x1b][\x1a] ", 24, highlight_attr);
  kit_window_bottom_text("Select ", 32, field_attr);
  kit_window_bottom_text(" [ENTER] ", 45, highlight_attr);
  kit_window_bottom_text("Accept ", 54, field_attr);

  // Source: started from a floppy drive suggests the floppy.
  int drive = dos_get_drive();
  InstallSettings.source = drive == 0 || drive == 1 ? 0 : 1;
  if (choose_one_of_two("Install program from: ", "  floppy  ", " hard disk ", 1, 3,
                        &InstallSettings.source) == -1)
    abort_installation();
  kit_print(1, 25, highlight_attr,
            InstallSettings.source == 0 ? "  floppy              " : "  hard disk, current directory");

  uint16_t equipment = bios_equipment();
  if ((equipment & 1) == 0) {
    message_box(1, "No floppy drives detected for this system!\n\nForcing hard disk installation.", 1);
    InstallSettings.source = 1;
  }
  int floppy_drives = ((equipment >> 6) & 3) + 1;

  int16_t destination_row = 3;
  if (InstallSettings.source == 0 && floppy_drives > 1) {
    if (choose_one_of_two("Enter drive to install from :   ", " A ", " B ", 3, 3,
                          &InstallSettings.floppy_drive) == -1)
      abort_installation();
    char chosen[16];
    snprintf(chosen, sizeof chosen, " %c         ", InstallSettings.floppy_drive == 0 ? 'A' : 'B');
    kit_print(3, 33, highlight_attr, chosen);
    destination_row = 5;
  }

  // The arrows select nothing from here on: a plain border over their hint.
  char border[17];
  memset(border, 205, 16);
  border[16] = '\0';
  kit_window_bottom_text(border, 24, field_attr);

  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "%s",
           InstallManifest.default_destination);
  int drive_number = ask_destination(destination_row);

  uint32_t free_bytes = static_cast<uint32_t>(free_disk_space(drive_number));
  if (free_bytes < InstallManifest.required_bytes) {
    char text[200];
    snprintf(text, sizeof text,
             "!! Fatal Error !!\n\nUnable to install software, not enough free disk space.\n\n"
             "You have %ld, you need %ld",
             static_cast<long>(static_cast<int32_t>(free_bytes)),
             static_cast<long>(InstallManifest.required_bytes));
    exit_box(text);
  }
  close_exploding_window();
}
