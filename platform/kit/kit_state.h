// The kit's process-wide state, shared by its modules: the window stack,
// the hot-key lists, the fill character and the last error.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kit.h"

struct HotKeyList {
  std::vector<std::pair<uint16_t, HotKeyHandler>> keys;
};

namespace kit_internal {

// One open window. Rectangles are absolute and inclusive.
struct Window {
  WindowHandle handle = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  int style = 0;
  uint8_t border_attr = 0, interior_attr = 0;
  uint8_t text_attr = 0;  // kit_puts / kit_printf / kit_answer_key echo
  // The window cursor, relative to the interior. cursor_col may equal the
  // interior width: the last cell of a row was just printed, and the next
  // character wraps to the following row first.
  int cursor_row = 0, cursor_col = 0;
  // Cells under the window and its possible shadow, as they were when it
  // opened: rows save_top..save_bottom, columns save_left..save_right,
  // character and attribute pairs, row by row.
  int save_top = 0, save_left = 0, save_bottom = 0, save_right = 0;
  std::vector<uint8_t> saved;
  bool shadowed = false;

  bool bordered() const { return style != 5; }
  int inner_top() const { return bordered() ? top + 1 : top; }
  int inner_left() const { return bordered() ? left + 1 : left; }
  int inner_rows() const { return bordered() ? bottom - top - 1 : bottom - top + 1; }
  int inner_columns() const { return bordered() ? right - left - 1 : right - left + 1; }
  bool inside(int row, int col) const {
    return row >= 0 && row < inner_rows() && col >= 0 && col < inner_columns();
  }
};

struct State {
  std::vector<std::unique_ptr<Window>> windows;  // back() is the active one
  WindowHandle next_handle = 1;
  uint8_t fill_char = ' ';
  int last_error = kit_error::none;
  // Every hot-key list the kit has made; addresses stay valid (deque), and
  // in_service is one of them or nullptr (an empty list).
  std::deque<HotKeyList> hot_key_lists;
  HotKeyList* in_service = nullptr;
  // Sizes of the whole-screen copies handed out and not yet restored.
  std::map<uint8_t*, int> saved_screens;
  bool video_ready = false;
  int video_mode = 3;
  int video_rows = 25;
};

State& state();
// The active window, or nullptr (and last error 4) when none is open.
Window* active_window();
// Whether the kit may take memory: always on this host. The tests' link
// puts a hook in front of it to walk the roads of a PC out of memory.
bool allocation_allowed();
// Sets the last error and returns it, for "return fail(...)" in operations.
int set_error(int number);
// Moves the hardware cursor onto the window's cursor (kept on the last
// column while a wrap is pending).
void sync_hardware_cursor(const Window& w);

}  // namespace kit_internal
