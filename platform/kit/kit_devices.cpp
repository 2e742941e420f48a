// The cursor, the whole-screen copy, the (absent) mouse and the speaker.
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "kit.h"
#include "kit_state.h"
#include "machine.h"
#include "screen.h"

using namespace kit_internal;

void kit_hide_cursor() { machine::screen().cursor_visible = false; }
void kit_show_cursor() { machine::screen().cursor_visible = true; }
void kit_cursor_underline() { machine::screen().cursor_shape = CursorShape::underline; }
void kit_cursor_block() { machine::screen().cursor_shape = CursorShape::block; }

void kit_read_cursor(int* row, int* col) {
  const ScreenBuffer& screen = machine::screen();
  if (row) *row = screen.cursor_row;
  if (col) *col = screen.cursor_col;
}

// A position off the screen is ignored: the cursor stays where it is.
void kit_set_cursor(int row, int col) {
  ScreenBuffer& screen = machine::screen();
  if (row < 0 || row >= screen.rows() || col < 0 || col >= ScreenBuffer::columns) return;
  screen.cursor_row = row;
  screen.cursor_col = col;
}

uint8_t* kit_save_screen() {
  const ScreenBuffer& screen = machine::screen();
  const int size = screen.byte_count();
  uint8_t* copy = allocation_allowed() ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
  if (!copy) {
    set_error(kit_error::memory);
    return nullptr;
  }
  std::memcpy(copy, screen.bytes(), size);
  state().saved_screens[copy] = size;
  set_error(kit_error::none);
  return copy;
}

// The copy's own size is remembered, so a copy never runs past either
// buffer even if the screen changed size in between. A pointer the kit did
// not hand out (or already took back) is left alone.
void kit_restore_screen(uint8_t* saved) {
  auto& copies = state().saved_screens;
  auto it = copies.find(saved);
  if (it == copies.end()) return;
  machine::screen().write_bytes(0, saved, it->second);
  copies.erase(it);
  std::free(saved);
}

int kit_mouse_init() { return 0; }
void kit_mouse_flags(int) {}
void kit_mouse_move(int, int) {}
void kit_mouse_hide() {}
void kit_mouse_show() {}

// The timer's input clock divided by the divisor, rounded to the nearest
// hertz (divisor 2000 gives 597 Hz); a divisor of 0 counts 65536, as the
// timer does. Ticks of 1/18.2 s are rounded to the nearest millisecond:
// 1 tick 55 ms, 3 ticks 165 ms, 5 ticks 275 ms.
void kit_sound(unsigned divisor, unsigned ticks) {
  const unsigned long long d = divisor ? divisor : 65536;
  const unsigned hertz = static_cast<unsigned>((1193182ull + d / 2) / d);
  const unsigned ms = static_cast<unsigned>((static_cast<unsigned long long>(ticks) * 10000 + 91) / 182);
  machine::backend().tone(hertz, ms, machine::screen());
}

void kit_bell() { machine::backend().bell(machine::screen()); }
