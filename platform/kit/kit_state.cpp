// The kit's state, its last error and video set-up.

#include "backend.h"
#include "kit.h"
#include "kit_state.h"
#include "machine.h"
#include "screen.h"

namespace kit_internal {

State& state() {
  static State s;
  return s;
}

Window* active_window() {
  State& s = state();
  if (s.windows.empty()) {
    s.last_error = kit_error::no_window;
    return nullptr;
  }
  return s.windows.back().get();
}

bool allocation_allowed() { return true; }

int set_error(int number) {
  state().last_error = number;
  return number;
}

void sync_hardware_cursor(const Window& w) {
  ScreenBuffer& screen = machine::screen();
  int col = w.cursor_col < w.inner_columns() ? w.cursor_col : w.inner_columns() - 1;
  screen.cursor_row = w.inner_top() + w.cursor_row;
  screen.cursor_col = w.inner_left() + col;
}

}  // namespace kit_internal

using namespace kit_internal;

int kit_last_error() { return state().last_error; }
void kit_set_last_error(int number) { state().last_error = number; }

const char* kit_error_text(int number) {
  switch (number) {
    case kit_error::none: return "No error";
    case kit_error::memory: return "Memory allocation error";
    case kit_error::no_window: return "No active window";
    case kit_error::coordinates: return "Invalid coordinates";
    case kit_error::box_type: return "Invalid box type";
    default: return "Unknown error";
  }
}

void kit_video_init() {
  State& s = state();
  Backend& backend = machine::backend();  // starts it and sizes the screen
  s.video_mode = backend.video_mode();
  s.video_rows = backend.rows();
  s.video_ready = true;
}

int kit_video_mode() {
  if (!state().video_ready) kit_video_init();
  return state().video_mode;
}

int kit_video_rows() {
  if (!state().video_ready) kit_video_init();
  return state().video_rows;
}

int kit_video_columns() { return ScreenBuffer::columns; }

