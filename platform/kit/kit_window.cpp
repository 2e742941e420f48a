// Windows: the stack with the cells saved beneath each window, borders,
// the drop shadow, the title and the text on the bottom border.
#include <cstring>
#include <new>

#include "kit.h"
#include "kit_state.h"
#include "machine.h"
#include "screen.h"

using namespace kit_internal;

namespace {

struct BorderChars {
  uint8_t top_left, top, top_right, left, right, bottom_left, bottom, bottom_right;
};

// Styles 0 to 4. The half-block frame hugs the outside of the window: the
// upper half of the top row, the lower half of the bottom row, the outer
// halves of the side columns, and full blocks in the corners, where the
// two halves meet.
constexpr BorderChars border_sets[5] = {
    {218, 196, 191, 179, 179, 192, 196, 217},  // 0 single
    {201, 205, 187, 186, 186, 200, 205, 188},  // 1 double
    {214, 196, 183, 186, 186, 211, 196, 189},  // 2 double vertical, single horizontal
    {213, 205, 184, 179, 179, 212, 205, 190},  // 3 single vertical, double horizontal
    {219, 223, 219, 221, 222, 219, 220, 219},  // 4 half blocks
};

int width_of(const Window& w) { return w.right - w.left + 1; }

// Calls f(row, col) for every on-screen cell of the window's drop shadow:
// the two columns right of it from its second row to the row below it,
// and the row below it from its third column on. A corner cell may come
// twice; f only sets attributes or copies saved cells, so that is harmless.
template <typename F>
void for_each_shadow_cell(const Window& w, F f) {
  const ScreenBuffer& screen = machine::screen();
  auto on_screen = [&](int row, int col) { return row < screen.rows() && col < ScreenBuffer::columns; };
  for (int row = w.top + 1; row <= w.bottom + 1; ++row)
    for (int col = w.right + 1; col <= w.right + 2; ++col)
      if (on_screen(row, col)) f(row, col);
  for (int col = w.left + 2; col <= w.right + 2; ++col)
    if (on_screen(w.bottom + 1, col)) f(w.bottom + 1, col);
}

void save_cells(Window& w) {
  const ScreenBuffer& screen = machine::screen();
  size_t i = 0;
  for (int row = w.save_top; row <= w.save_bottom; ++row)
    for (int col = w.save_left; col <= w.save_right; ++col) {
      w.saved[i++] = screen.char_at(row, col);
      w.saved[i++] = screen.attr_at(row, col);
    }
}

void restore_cell(const Window& w, int row, int col) {
  size_t i = ((row - w.save_top) * (w.save_right - w.save_left + 1) + (col - w.save_left)) * 2;
  machine::screen().put(row, col, w.saved[i], w.saved[i + 1]);
}

void draw_frame(const Window& w, uint8_t fill) {
  ScreenBuffer& screen = machine::screen();
  for (int row = w.inner_top(); row < w.inner_top() + w.inner_rows(); ++row)
    for (int col = w.inner_left(); col < w.inner_left() + w.inner_columns(); ++col)
      screen.put(row, col, fill, w.interior_attr);
  if (!w.bordered()) return;
  const BorderChars& b = border_sets[w.style];
  const uint8_t a = w.border_attr;
  for (int col = w.left + 1; col < w.right; ++col) {
    screen.put(w.top, col, b.top, a);
    screen.put(w.bottom, col, b.bottom, a);
  }
  for (int row = w.top + 1; row < w.bottom; ++row) {
    screen.put(row, w.left, b.left, a);
    screen.put(row, w.right, b.right, a);
  }
  screen.put(w.top, w.left, b.top_left, a);
  screen.put(w.top, w.right, b.top_right, a);
  screen.put(w.bottom, w.left, b.bottom_left, a);
  screen.put(w.bottom, w.right, b.bottom_right, a);
}

void put_text(int row, int col, const char* text, int len, int attr) {
  ScreenBuffer& screen = machine::screen();
  for (int i = 0; i < len; ++i)
    screen.put(row, col + i, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attr));
}

}  // namespace

WindowHandle kit_open_window(int top, int left, int bottom, int right, int style, int border_attr,
                             int interior_attr) {
  State& s = state();
  if (style < 0 || style > 5) {
    set_error(kit_error::box_type);
    return 0;
  }
  const int rows = machine::screen().rows();
  // A border needs two rows and two columns; without one a single cell
  // is a window.
  const int min_span = style == 5 ? 0 : 1;
  if (top < 0 || left < 0 || bottom >= rows || right >= ScreenBuffer::columns ||
      bottom - top < min_span || right - left < min_span) {
    set_error(kit_error::coordinates);
    return 0;
  }
  if (!allocation_allowed()) {
    set_error(kit_error::memory);
    return 0;
  }
  Window* w = nullptr;
  try {
    auto window = std::make_unique<Window>();
    w = window.get();
    w->top = top;
    w->left = left;
    w->bottom = bottom;
    w->right = right;
    // The save area takes in the cells a shadow may cover later.
    w->save_top = top;
    w->save_left = left;
    w->save_bottom = bottom + 1 < rows ? bottom + 1 : bottom;
    w->save_right = right + 2 < ScreenBuffer::columns ? right + 2 : ScreenBuffer::columns - 1;
    w->saved.resize(static_cast<size_t>(w->save_bottom - top + 1) * (w->save_right - left + 1) * 2);
    s.windows.push_back(std::move(window));
  } catch (const std::bad_alloc&) {
    set_error(kit_error::memory);
    return 0;
  }
  w->handle = s.next_handle++;
  w->style = style;
  w->border_attr = static_cast<uint8_t>(border_attr);
  w->interior_attr = static_cast<uint8_t>(interior_attr);
  w->text_attr = w->interior_attr;
  save_cells(*w);
  draw_frame(*w, s.fill_char);
  sync_hardware_cursor(*w);
  set_error(kit_error::none);
  return w->handle;
}

int kit_close_window() {
  State& s = state();
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  for (int row = w->top; row <= w->bottom; ++row)
    for (int col = w->left; col <= w->right; ++col) restore_cell(*w, row, col);
  // Only the cells the shadow really took are put back: a window without
  // a shadow leaves its surroundings as they are now.
  if (w->shadowed) for_each_shadow_cell(*w, [&](int row, int col) { restore_cell(*w, row, col); });
  s.windows.pop_back();
  if (!s.windows.empty()) sync_hardware_cursor(*s.windows.back());
  return set_error(kit_error::none);
}

void kit_close_all_windows() {
  while (!state().windows.empty()) kit_close_window();
  set_error(kit_error::none);
}

int kit_window_shadow(int attr) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  ScreenBuffer& screen = machine::screen();
  for_each_shadow_cell(*w, [&](int row, int col) { screen.put_attr(row, col, static_cast<uint8_t>(attr)); });
  w->shadowed = true;
  return set_error(kit_error::none);
}

// The title is centred over the whole width: its first column is
// left + (width - length) / 2. It must leave both top corners alone.
int kit_window_title(const char* text, int attr) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  if (!text) text = "";
  const int len = static_cast<int>(std::strlen(text));
  const int room = w->bordered() ? width_of(*w) - 2 : width_of(*w);
  if (len > room) return set_error(kit_error::coordinates);
  put_text(w->top, w->left + (width_of(*w) - len) / 2, text, len, attr);
  return set_error(kit_error::none);
}

// Starts offset columns right of the left corner. The text must lie within
// the window's own columns; it may reach the right corner cell, so that a
// 48-character text fits at offset 5 on a window 53 columns wide.
int kit_window_bottom_text(const char* text, int offset, int attr) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  if (!text) text = "";
  const int len = static_cast<int>(std::strlen(text));
  if (offset < 0 || static_cast<long long>(offset) + len > width_of(*w)) return set_error(kit_error::coordinates);
  put_text(w->bottom, w->left + offset, text, len, attr);
  return set_error(kit_error::none);
}

void kit_fill_char(int ch) { state().fill_char = static_cast<uint8_t>(ch); }
