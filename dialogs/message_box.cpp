// The message box and selmask's quit confirmation.
#include "message_box.h"

#include <cstring>

#include "bios.h"
#include "dos.h"
#include "kit.h"
#include "settings.h"
#include "window_stack.h"

namespace {

// The line table: at most max_lines lines of at most max_line_length
// characters. Characters beyond the last column of a line are dropped, and
// so are lines beyond the tenth (no text of either program has more than
// eight), so the box always fits on the screen.
constexpr int max_lines = 10;
constexpr int max_line_length = 59;

struct LineTable {
  char lines[max_lines][max_line_length + 1];
  int count;
};

void split_lines(const char* text, LineTable* table) {
  table->count = 0;
  const char* p = text ? text : "";
  for (;;) {
    const char* end = std::strchr(p, '\n');
    size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (table->count < max_lines) {
      size_t kept = length < max_line_length ? length : max_line_length;
      std::memcpy(table->lines[table->count], p, kept);
      table->lines[table->count][kept] = '\0';
      ++table->count;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
}

// The program's normal exit; it does not come back, and if a program
// supplied none the process still ends as a mode-2 box promises.
[[noreturn]] void normal_exit() {
  if (dialog_settings.normal_exit) dialog_settings.normal_exit();
  dos_exit(0);
}

void quit() {
  if (dialog_settings.quit) dialog_settings.quit();
}

// The installer's reading of the key that ends a box of mode 1 or 2:
// Esc, Ctrl-C, Alt-X and their like abort the installation. true when it
// has closed the box already.
bool installer_box_key(int16_t mode) {
  int ch = dos_getch();
  bool abort = false;
  if (ch == 0) {
    int code = dos_getch();
    abort = code == 3 || code == 27 || code == 45 || interrupted;
  } else if (ch == 27) {
    if (mode == 2) normal_exit();  // the box stays until the exit restores the screen
    abort = true;
  } else if (ch == 3) {
    abort = mode == 1;
  }
  if (!abort) return false;
  close_exploding_window();
  quit();
  return true;
}

}  // namespace

int16_t message_box(int16_t mode, const char* text, int16_t centred) {
  LineTable table;
  split_lines(text, &table);
  const int breaks = table.count - 1;  // L
  const bool installer = dialog_settings.installer;
  const bool question = mode == 0;

  int top = 9, left = 11, bottom = 13 + breaks, right = 71;
  if (installer && (mode == 0 || mode == 2)) {
    top = 9 - breaks / 2;
    bottom = top + breaks + 4;
    if (mode == 0) left = 12;
  }
  int box_attr, caption_attr;
  if (installer) {
    box_attr = mode == 2 ? 95 : 30;
    caption_attr = mode == 2 ? 95 : 31;
  } else {
    box_attr = 94;
    caption_attr = 95;
  }

  if (open_exploding_window(top, left, bottom, right, 1, box_attr, box_attr) == 0)
    fatal_exit(1);
  add_window_shadow();
  if (mode == 1) kit_window_bottom_text(" Press any key to continue ", 5, caption_attr);
  if (mode == 2) kit_window_bottom_text(" Press any key to exit ", 5, caption_attr);

  kit_sound(1000, 1);
  kit_sound(2000, 1);
  kit_sound(1000, 1);
  kit_sound(2000, 1);

  for (int j = 0; j <= breaks; ++j) {
    const char* line = table.lines[j];
    int length = static_cast<int>(std::strlen(line));
    int col = 2;
    if (centred) {
      col = (installer && question ? 28 : 30) - length / 2;
      // The question's interior is one column narrower: a line as wide as
      // the box would start left of it.
      if (col < 0) col = 0;
    }
    int attr = box_attr;
    if (installer && question && j == breaks) attr = 31;
    kit_goto(j + 1, col);
    kit_printf("\x1b" "A%c%s", attr, line);
  }

  int16_t result = 1;
  if (question) {
    kit_printf("\x1b" "A%cN\b", 30);
    kit_cursor_underline();
    kit_show_cursor();
    int answer = kit_answer_key("YN", 'N');
    if (answer == 'N') {
      result = 0;
    } else if (answer == 0) {
      close_exploding_window();
      quit();
      return 0;  // only when the program's abort came back
    }
  } else {
    kit_hide_cursor();
    if (installer) {
      if (installer_box_key(mode)) {
        // Only reached when the program's abort came back.
        if (mode == 2) normal_exit();
        return result;
      }
    } else {
      if (dos_getch() == 0) dos_getch();
    }
  }

  kit_hide_cursor();
  close_exploding_window();
  if (mode == 2) normal_exit();
  return result;
}

void confirm_quit() {
  HotKeyList* hot_keys = kit_hotkeys_swap(nullptr);
  // No mouse driver is ever present, so there is no pointer to hide.
  if (open_exploding_window(9, 16, 13, 60, 0, 79, 78) == 0) fatal_exit(1);
  add_window_shadow();
  kit_puts("\n Are you sure you really want to quit? \x1b" "AOY\b");
  for (int i = 0; i < 3; ++i) {
    kit_sound(2000, 1);
    kit_sound(3000, 1);
  }
  // Keys typed before the question was shown do not answer it: empty the
  // BIOS keyboard buffer. It is emptied as it stands, without asking the
  // display for more input first, so that a key typed in answer to the
  // question on the screen (a script's {Until:...} key) is not thrown away.
  bios_clear_keyboard_buffer();
  kit_show_cursor();
  if (kit_answer_key("YN", 'Y') == 'Y') {
    dos_set_drive(saved_drive);
    normal_exit();
  }
  close_exploding_window();
  kit_hide_cursor();
  kit_hotkeys_swap(hot_keys);
}
