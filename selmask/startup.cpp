// Start-up and run sequence of the mask modifier: the command line, the
// desktop and status line, the introductory window, then the three
// working steps once, in order. Also the program's one normal exit and
// the Ctrl-C / Ctrl-Break handler that takes it.
#include <cstdio>
#include <cstring>

#include "dialogs.h"
#include "dos.h"
#include "kit.h"
#include "selmask.h"

char option_pathname[128];
bool option_given = false;

namespace {

const char usage_text[] = "\nusage: selmask /p [dos pathname]\a\n";

// Shown right-aligned in the introductory window; at most 46 characters,
// so a blank column stays between it and the short name.
const char long_title[] = "File Selection Mask Modifier for EDIT.COM";

bool mouse_in_use = false;

void draw_desktop() {
  kit_fill_char(221);
  WindowHandle desktop = kit_open_window(0, 0, 23, 79, 5, 0, 19);
  kit_fill_char(32);
  if (desktop == 0) fatal_exit(1);
}

void draw_status_line() {
  if (kit_open_window(24, 0, 24, 79, 5, 0, 119) == 0) fatal_exit(1);
  kit_print(0, 2, 113, " SELMASK   Version 1.0");
  kit_print_right(0, 72, 116, "[ESC]");
  kit_print_right(0, 78, 112, "Quit ");
  kit_fill_char(32);
}

}  // namespace

int read_command_line(int argc, char** argv) {
  if (argc < 2) return 0;
  if (std::strcmp(argv[1], "/p") != 0 && std::strcmp(argv[1], "/P") != 0) {
    dos_write_stdout(usage_text);
    return 1;
  }
  if (argc < 3) {
    dos_write_stdout(usage_text);
    return 1;
  }
  // DOS cannot pass a longer name, a host shell can: no directory of DOS
  // has such a name, and a shortened one is never looked for.
  if (std::strlen(argv[2]) >= sizeof option_pathname) {
    dos_printf("\nselmask: specified dos pathname '%s' does not exist.\a\n", argv[2]);
    dos_write_stdout(usage_text);
    return 1;
  }
  std::snprintf(option_pathname, sizeof option_pathname, "%s", argv[2]);
  if (!dos_exists(option_pathname)) {
    dos_printf("\nselmask: specified dos pathname '%s' does not exist.\a\n", option_pathname);
    dos_write_stdout(usage_text);
    return 1;
  }
  option_given = true;
  return 0;
}

void show_intro(const char* short_name, const char* title) {
  if (open_exploding_window(3, 9, 19, 70, 0, 112, 112) == 0) fatal_exit(1);
  kit_hide_cursor();
  add_window_shadow();

  kit_print(0, 2, 116, short_name);
  kit_print(0, 56 - static_cast<int>(std::strlen(title)), 113, title);
  kit_hline(1, 0, 60, 3, 112);
  kit_print(3, 2, 112, "This program is used to change the file selection mask");
  kit_print(4, 2, 112, "used by '");
  kit_print(4, 11, 113, "QBASIC.EXE");
  kit_print(4, 21, 112, "' for the '");
  kit_print(4, 32, 113, "EDIT.COM");
  kit_print(4, 40, 112, "' program.");
  kit_print(6, 2, 112, "By default, when you attempt to open an existing file,");
  kit_print(7, 2, 112, "the '");
  kit_print(7, 7, 113, "EDIT");
  kit_print(7, 11, 112, "' program uses '");
  kit_print(7, 27, 113, "*.TXT");
  kit_print(7, 32, 112, "' as the file selection");
  kit_print(8, 2, 112, "mask. In other words, a list of all the files in your");
  kit_print(9, 2, 112, "current directory that end in '");
  kit_print(9, 33, 113, "TXT");
  kit_print(9, 36, 112, "' will be displayed");
  kit_print(10, 2, 112, "in the '");
  kit_print(10, 10, 113, "FILES");
  kit_print(10, 15, 112, "' selection area.");
  kit_print(12, 2, 112, "This program will allow you to modify the mask value.");
  kit_print(14, 5, 113, "Press ");
  kit_print(14, 11, 116, "[ESC]");
  kit_print(14, 16, 113, " to exit,  any other key to continue.");

  // An extended key is judged by its second code; 27 and 3 end the run
  // whether they came alone or after the 0 (Alt-] is 1B00h, Ctrl-2
  // 0300h), as the pass's Esc poll takes them.
  int key = dos_getch();
  bool extended = key == 0;
  if (extended) key = dos_getch();
  if (key == 27 || key == 3 || (extended && key == 45)) exit_program();
  close_exploding_window();
}

void exit_program() {
  kit_set_cursor(23, 1);
  if (mouse_in_use) kit_mouse_hide();
  kit_show_cursor();
  dos_exit(0);
}

void on_break() { exit_program(); }

void selmask_main(int argc, char** argv) {
  int status = read_command_line(argc, argv);
  if (status != 0) dos_exit(status);

  kit_video_init();
  dos_set_break_handler(on_break);
  if (kit_mouse_init() != 0) {
    kit_mouse_flags(3);
    kit_mouse_move(12, 49);
    mouse_in_use = true;
  }
  draw_desktop();
  draw_status_line();
  show_intro("SELMASK", long_title);
  saved_drive = dos_get_drive();

  if (!enter_mask()) exit_program();
  locate_qbasic();
  patch_qbasic();
}
