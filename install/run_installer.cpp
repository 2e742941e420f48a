// The installer's start-up and run sequence, and its two endings: the
// normal exit that puts the user's screen back, and the abort.
#include <cstdint>

#include "bios.h"
#include "dos.h"
#include "input_field.h"
#include "install.h"
#include "keys.h"
#include "kit.h"
#include "message_box.h"
#include "settings.h"
#include "title_screen.h"
#include "window_stack.h"

namespace {

// What the user had before the installer started, put back at the end.
uint8_t* saved_screen = nullptr;
int saved_cursor_row = 0, saved_cursor_col = 0;
bool caps_lock_was_on = false;
bool mouse_present = false;

}  // namespace

void on_ctrl_break() { interrupted = 1; }

[[noreturn]] void exit_installer() {
  if (saved_screen) {
    kit_restore_screen(saved_screen);  // also frees it
    saved_screen = nullptr;
  }
  kit_set_cursor(saved_cursor_row, saved_cursor_col);
  if (mouse_present) kit_mouse_hide();
  // The run hides the cursor; the user gets the normal underline cursor.
  kit_cursor_underline();
  kit_show_cursor();
  uint8_t flags = bios_keyboard_flags();
  if (caps_lock_was_on)
    flags |= kb_flag_caps_lock;
  else
    flags &= static_cast<uint8_t>(~kb_flag_caps_lock);
  bios_set_keyboard_flags(flags);
  dos_exit(0);
}

[[noreturn]] void abort_installation() {
  message_box(2, "Installation aborted.", 1);
  exit_installer();  // the exit box ends the program itself
}

[[noreturn]] void run_installer() {
  kit_video_init();
  kit_read_cursor(&saved_cursor_row, &saved_cursor_col);
  saved_screen = kit_save_screen();
  if (!saved_screen) fatal_exit(3);

  mouse_present = kit_mouse_init() != 0;
  if (mouse_present) {
    kit_mouse_flags(3);
    kit_mouse_move(12, 49);
  }
  kit_hotkey(key::alt_x, abort_installation);
  kit_hotkey(key::f1, show_help);
  dos_set_break_handler(on_ctrl_break);
  caps_lock_was_on = (bios_keyboard_flags() & kb_flag_caps_lock) != 0;
  kit_hide_cursor();

  draw_title_background();
  draw_status_line();
  dos_sleep(1);
  // Keys typed during the pause stay typed ahead for the dialogs. A
  // Ctrl-C or Ctrl-Break among them is noticed by this status request and
  // only sets interrupted, which the installation dialog clears when it
  // starts: a break while the title shows has no effect.
  dos_kbhit();
  check_dos_version();
  bios_set_keyboard_flags(bios_keyboard_flags() | kb_flag_caps_lock);

  ask_install_settings();
  copy_files();
  offer_path_update();
}
