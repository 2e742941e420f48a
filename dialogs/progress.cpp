// The progress window: bars of 20 cells of 5 percent each with a number
// beside them, the Esc poll and the rule that turns counts into bar values.
#include "progress.h"

#include "dos.h"
#include "internal.h"
#include "kit.h"
#include "settings.h"
#include "window_stack.h"

namespace dialogs_internal {
int16_t total_row = 1;
}  // namespace dialogs_internal

using dialogs_internal::total_row;

namespace {

constexpr int bar_cells = 20;
constexpr int bar_col = 24;
constexpr int number_col = 45;
constexpr int text_attr = 112;
constexpr int empty_attr = 120;
constexpr int finish_attr = 116;
constexpr int empty_cell = 177;  // medium shade
constexpr int filled_cell = 219;  // full block
constexpr int16_t full_bar = 95;

void draw_empty_bar(int row) {
  for (int c = 0; c < bar_cells; ++c) kit_print_char(row, bar_col + c, empty_attr, empty_cell);
}

// Row, column and attribute travel as single bytes in the text; none of
// them is ever 0 here.
void print_number(int row, int number) {
  kit_printf("\x1b" "R%c" "\x1b" "C%c" "\x1b" "A%c%3d%%", row, number_col, text_attr, number);
}

}  // namespace

void progress_open(const char* title, int16_t bars) {
  const bool installer = dialog_settings.installer;
  if (!installer || bars < 1) bars = 1;
  interrupted = 0;
  if (open_exploding_window(7, 14, 2 * bars + 9, 66, 1, text_attr, text_attr) == 0)
    fatal_exit(1);
  add_window_shadow();
  kit_window_title(title ? title : "", 113);
  if (installer) {
    kit_window_bottom_text(" [ESC] ", 5, 116);
    kit_window_bottom_text("Abort ", 12, text_attr);
  }
  for (int k = 1; k <= bars; ++k) {
    int row = 2 * k - 1;
    if (k == bars) {
      kit_print(row, 3, text_attr, installer ? "Total completed" : "Percent completed");
      total_row = static_cast<int16_t>(row);
    }
    draw_empty_bar(row);
  }
}

void progress_update(int16_t kind, int16_t value, const char* label) {
  const bool installer = dialog_settings.installer;
  if (!installer) kind = 0;
  if (kind != 2 && value > full_bar) return;
  int row = kind == 0 ? total_row : 1;
  if (!installer) row = 1;
  if (kind == 2) {
    kit_print(1, 3, text_attr, label ? label : "");
    draw_empty_bar(1);
    print_number(1, 0);
  }
  const int filled_attr = installer ? 117 : 113;
  int cells = 0;
  // Never past the bar's last cell, whatever a started row was given.
  for (int c = 0; c < bar_cells && 5 * c <= value; ++c) {
    kit_print_char(row, bar_col + c, filled_attr, filled_cell);
    ++cells;
  }
  if (cells > 0) print_number(row, value + 5);
}

void progress_finish(const char* text) {
  if (dialog_settings.installer) {
    const char* shown = interrupted ? " Installation Interrupted " : text;
    if (shown) kit_window_bottom_text(shown, 5, finish_attr);
    play_finish_tune();
  } else if (interrupted) {
    kit_window_bottom_text(" Processing Interrupted ", 5, finish_attr);
    play_finish_tune();
  } else {
    progress_update(0, full_bar, nullptr);
    kit_window_bottom_text(" Processing Compleated ", 5, finish_attr);
  }
  close_exploding_window();
}

int16_t percent_done(uint64_t done, uint64_t total) {
  // The exact quotient, clamped where a 16-bit value would wrap: a done
  // past the total is a value above 95, which is never drawn.
  if (total == 0) return 32767;
  // Sixty-four bits hold done * 100 for any file DOS can have; the wide
  // division, which costs several times more, is for the rest.
  if (done <= UINT64_MAX / 100) {
    uint64_t quotient = done * 100 / total;
    return quotient > 32767 ? 32767 : static_cast<int16_t>(quotient);
  }
  unsigned __int128 quotient = static_cast<unsigned __int128>(done) * 100 / total;
  return quotient > 32767 ? 32767 : static_cast<int16_t>(quotient);
}

bool poll_escape() {
  if (!dialog_settings.installer) interrupted = 0;
  if (!dos_kbhit()) return false;
  // One byte per poll: an extended key's scan code is judged by the next.
  if (dos_getch() == 27) {
    interrupted = 1;
    return true;
  }
  return false;
}

void play_finish_tune() {
  dos_delay(100);
  for (int i = 0; i < 4; ++i) {
    dos_sound(600, 80);
    dos_delay(20);
    dos_sound(600, 80);
    dos_delay(400);
  }
}
