// Printing inside the active window: at a position, right-aligned,
// centred, one character, a horizontal line, and the teletype-like print
// at the window cursor with its in-band ESC codes.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kit.h"
#include "kit_state.h"
#include "machine.h"
#include "screen.h"

using namespace kit_internal;

namespace {

constexpr uint8_t esc_char = 27;

// Writes text from an interior position onward, cut at the right edge.
void put_clipped(const Window& w, int row, int col, int attr, const char* text, size_t len) {
  ScreenBuffer& screen = machine::screen();
  const size_t room = static_cast<size_t>(w.inner_columns() - col);
  const size_t count = std::min(len, room);
  for (size_t i = 0; i < count; ++i)
    screen.put(w.inner_top() + row, w.inner_left() + col + static_cast<int>(i),
               static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attr));
}

// The interior moves up one row; the freed bottom row is blank in attr.
void scroll_interior(const Window& w, uint8_t attr) {
  ScreenBuffer& screen = machine::screen();
  const int top = w.inner_top(), left = w.inner_left();
  const int bottom = top + w.inner_rows() - 1, right = left + w.inner_columns() - 1;
  for (int row = top; row < bottom; ++row)
    for (int col = left; col <= right; ++col)
      screen.put(row, col, screen.char_at(row + 1, col), screen.attr_at(row + 1, col));
  for (int col = left; col <= right; ++col) screen.put(bottom, col, ' ', attr);
}

void next_row(Window& w) {
  w.cursor_col = 0;
  if (w.cursor_row + 1 < w.inner_rows()) ++w.cursor_row;
  else scroll_interior(w, w.text_attr);
}

// The print at the window cursor, over a counted text so that a byte 0
// formatted into an ESC code does not end it.
int puts_bytes(const char* text, size_t len) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  if (w->inner_rows() <= 0 || w->inner_columns() <= 0) return set_error(kit_error::coordinates);
  ScreenBuffer& screen = machine::screen();
  int error = kit_error::none;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case '\n': next_row(*w); break;
      case '\r': w->cursor_col = 0; break;
      case '\b':
        if (w->cursor_col > 0) --w->cursor_col;
        break;
      case '\a': kit_bell(); break;
      case esc_char: {
        // ESC, a letter and one byte of value. An incomplete code at the
        // end is dropped; an unknown letter drops the ESC alone.
        if (i + 2 >= len) {
          i = len;
          break;
        }
        const uint8_t letter = static_cast<uint8_t>(text[i + 1]);
        const uint8_t value = static_cast<uint8_t>(text[i + 2]);
        if (letter == 'R') {
          if (value < w->inner_rows()) w->cursor_row = value;
          else error = kit_error::coordinates;
        } else if (letter == 'C') {
          if (value < w->inner_columns()) w->cursor_col = value;
          else error = kit_error::coordinates;
        } else if (letter == 'A') {
          w->text_attr = value;
        } else {
          break;
        }
        i += 2;
        break;
      }
      default:
        // A wrap waits until there is a character for the next row, so a
        // text that ends on the last cell of the bottom row does not
        // scroll the window.
        if (w->cursor_col >= w->inner_columns()) next_row(*w);
        screen.put(w->inner_top() + w->cursor_row, w->inner_left() + w->cursor_col, c, w->text_attr);
        ++w->cursor_col;
        break;
    }
  }
  sync_hardware_cursor(*w);
  return set_error(error);
}

}  // namespace

int kit_print(int row, int col, int attr, const char* text) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  if (!w->inside(row, col)) return set_error(kit_error::coordinates);
  if (text) put_clipped(*w, row, col, attr, text, std::strlen(text));
  return set_error(kit_error::none);
}

// The text ends at end_col, which must lie in the interior: it starts at
// end_col - length + 1, and a start left of the interior is refused.
int kit_print_right(int row, int end_col, int attr, const char* text) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  const size_t len = text ? std::strlen(text) : 0;
  const long long start = static_cast<long long>(end_col) - static_cast<long long>(len) + 1;
  if (!w->inside(row, end_col) || start < 0) return set_error(kit_error::coordinates);
  if (len > 0) put_clipped(*w, row, static_cast<int>(start), attr, text, len);
  return set_error(kit_error::none);
}

// Column (interior width - length) / 2; a text wider than the interior is
// not printed at all.
int kit_print_centred(int row, int attr, const char* text) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  const size_t len = text ? std::strlen(text) : 0;
  const int width = w->inner_columns();
  if (!w->inside(row, 0) || len > static_cast<size_t>(width)) return set_error(kit_error::coordinates);
  if (len > 0) put_clipped(*w, row, (width - static_cast<int>(len)) / 2, attr, text, len);
  return set_error(kit_error::none);
}

// The progress bars put their cells one by one after every block copied,
// so this reaches the state once rather than through active_window() and
// set_error(), with the same results.
int kit_print_char(int row, int col, int attr, int ch) {
  State& s = state();
  if (s.windows.empty()) return s.last_error = kit_error::no_window;
  const Window& w = *s.windows.back();
  if (!w.inside(row, col)) return s.last_error = kit_error::coordinates;
  machine::screen().put(w.inner_top() + row, w.inner_left() + col, static_cast<uint8_t>(ch),
                        static_cast<uint8_t>(attr));
  return s.last_error = kit_error::none;
}

int kit_goto(int row, int col) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  if (!w->inside(row, col)) return set_error(kit_error::coordinates);
  w->cursor_row = row;
  w->cursor_col = col;
  sync_hardware_cursor(*w);
  return set_error(kit_error::none);
}

void kit_text_attr(int attr) {
  Window* w = active_window();
  if (!w) return;
  w->text_attr = static_cast<uint8_t>(attr);
  set_error(kit_error::none);
}

int kit_puts(const char* text) { return puts_bytes(text ? text : "", text ? std::strlen(text) : 0); }

int kit_printf(const char* format, ...) {
  char small[512];
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  int result;
  if (n < 0) {
    result = puts_bytes("", 0);
  } else if (static_cast<size_t>(n) < sizeof small) {
    result = puts_bytes(small, static_cast<size_t>(n));
  } else {
    // Longer than the buffer on the stack: formatted again in full, never
    // cut short.
    try {
      std::vector<char> big(static_cast<size_t>(n) + 1);
      std::vsnprintf(big.data(), big.size(), format, again);
      result = puts_bytes(big.data(), static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      result = set_error(kit_error::memory);
    }
  }
  va_end(again);
  return result;
}

// Line styles follow the border styles: 0 and 2 draw a single line, 1 and
// 3 a double one; 1 and 2 join double verticals, 0 and 3 single ones. A
// line that reaches the interior's left or right edge in a window with a
// line border (styles 0 to 3) turns the border cell beside it into the
// junction, in the border's own attribute.
int kit_hline(int row, int col, int length, int style, int attr) {
  Window* w = active_window();
  if (!w) return kit_error::no_window;
  if (style < 0 || style > 3) return set_error(kit_error::box_type);
  if (!w->inside(row, col) || length < 1) return set_error(kit_error::coordinates);
  const bool double_horizontal = style == 1 || style == 3;
  const bool double_vertical = style == 1 || style == 2;
  const uint8_t line = double_horizontal ? 205 : 196;
  ScreenBuffer& screen = machine::screen();
  const int screen_row = w->inner_top() + row;
  const int end = static_cast<int>(std::min<long long>(static_cast<long long>(col) + length, w->inner_columns()));
  for (int c = col; c < end; ++c) screen.put(screen_row, w->inner_left() + c, line, static_cast<uint8_t>(attr));
  if (w->style <= 3) {
    static constexpr uint8_t left_tees[2][2] = {{195, 198}, {199, 204}};   // [double v][double h]
    static constexpr uint8_t right_tees[2][2] = {{180, 181}, {182, 185}};
    if (col == 0) screen.put(screen_row, w->left, left_tees[double_vertical][double_horizontal], w->border_attr);
    if (end == w->inner_columns())
      screen.put(screen_row, w->right, right_tees[double_vertical][double_horizontal], w->border_attr);
  }
  return set_error(kit_error::none);
}
