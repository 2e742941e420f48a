// The stack of exploding windows and the fatal exit.
//
// An exploding window is a run of kit windows of growing size around the
// same centre, each frame left open under the next one; the record of the
// effect counts them so that the close can take exactly those down again,
// largest first, and the window shrinks back into its centre.
#include "window_stack.h"

#include <cstdio>

#include "dos.h"
#include "internal.h"
#include "kit.h"
#include "settings.h"

namespace dialogs_internal {
ExplodedWindow* top_window = nullptr;
uint8_t depth = 0;
}  // namespace dialogs_internal

using dialogs_internal::depth;
using dialogs_internal::top_window;

namespace {

constexpr unsigned frame_delay_ms = 50;

const char* const fatal_texts[] = {
    nullptr,                    // 0: returns at once
    nullptr,                    // 1: the kit's text for its last error
    nullptr,                    // 2: not used
    "Memory allocation error",  // 3
};

}  // namespace

int open_exploding_window(int16_t top, int16_t left, int16_t bottom, int16_t right,
                          int16_t style, int16_t border_attr, int16_t interior_attr) {
  ExplodedWindow* record = dialogs_internal::new_exploded_window();
  if (record == nullptr) {
    // The caller ends the program with fatal_exit(1), which prints the
    // kit's last error: make it say what went wrong, not "No error".
    kit_set_last_error(kit_error::memory);
    return 0;
  }
  record->below = top_window;
  record->frame_count = 0;
  top_window = record;
  ++depth;

  // Windows under three rows have no room to grow; they open at full size
  // at once, like any window of three or four rows.
  int half = (bottom - top) / 2;
  if (half < 1) half = 1;
  int step = (right - left) / (2 * half);

  if (dialog_settings.installer) kit_hide_cursor();
  for (int n = half - 1; n >= 1; --n) {
    if (kit_open_window(top + n, left + step * n, bottom - n, right - step * n, style,
                        border_attr, interior_attr) == 0)
      fatal_exit(1);
    dos_delay(frame_delay_ms);
    ++record->frame_count;
  }
  WindowHandle handle =
      kit_open_window(top, left, bottom, right, style, border_attr, interior_attr);
  if (handle == 0) fatal_exit(1);
  ++record->frame_count;
  return handle;
}

int close_exploding_window() {
  if (depth == 0) return 4;
  if (dialog_settings.installer) kit_hide_cursor();
  for (uint8_t frames = top_window->frame_count; frames > 0; --frames) {
    kit_close_window();
    dos_delay(frame_delay_ms);
  }
  ExplodedWindow* popped = top_window;
  top_window = popped->below;
  --depth;
  delete popped;
  kit_set_last_error(kit_error::none);
  return 0;
}

void add_window_shadow() { kit_window_shadow(dialog_settings.installer ? 7 : 8); }

void fatal_exit(int16_t code) {
  if (code == 0) return;
  const char* text = nullptr;
  if (code > 0 && code < static_cast<int16_t>(sizeof fatal_texts / sizeof *fatal_texts))
    text = fatal_texts[code];
  // Code 1, and any code without a text of its own, reports the kit's
  // last error.
  if (text == nullptr) text = kit_error_text(kit_last_error());
  if (text == nullptr) text = "";
  char message[160];
  std::snprintf(message, sizeof message, "\n%s\n", text);
  dos_print_after_exit(message);
  dos_exit(code);
}

int exploding_depth() { return depth; }
int exploding_top_frames() { return top_window ? top_window->frame_count : 0; }
