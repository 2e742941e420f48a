// DOS console input and output, the break handler, pauses, sounds and the
// program's exit.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "backend.h"
#include "cp437.h"
#include "dos.h"
#include "keyboard_input.h"
#include "machine.h"
#include "machine_state.h"
#include "screen.h"

int dos_kbhit() {
  if (machine::console().pending_scan >= 0) return 1;
  return keyboard_input::poll(true) ? 1 : 0;
}

int dos_getch() {
  machine::ConsoleState& console = machine::console();
  if (console.pending_scan >= 0) {
    int scan = console.pending_scan;
    console.pending_scan = -1;
    return scan;
  }
  uint16_t code = keyboard_input::take();
  int ch = code & 0xFF;
  if (ch == 0) {
    console.pending_scan = code >> 8;
    return 0;
  }
  return ch;
}

void dos_set_break_handler(void (*handler)()) { machine::set_break_handler(handler); }

namespace {
// Standard output on the emulated screen: a teletype at the cursor.
void teletype(char c) {
  ScreenBuffer& screen = machine::screen();
  uint8_t attr = machine::console().attr;
  int last_row = screen.rows() - 1;
  auto line_feed = [&] {
    if (screen.cursor_row < last_row) ++screen.cursor_row;
    else screen.scroll_up(0, last_row, attr);
  };
  switch (c) {
    case '\a':
      machine::backend().bell(screen);
      return;
    case '\n':  // DOS text output: CR LF
      screen.cursor_col = 0;
      line_feed();
      return;
    case '\r':
      screen.cursor_col = 0;
      return;
    case '\b':
      if (screen.cursor_col > 0) --screen.cursor_col;
      return;
  }
  screen.put(screen.cursor_row, screen.cursor_col, static_cast<uint8_t>(c), attr);
  if (++screen.cursor_col >= ScreenBuffer::columns) {
    screen.cursor_col = 0;
    line_feed();
  }
}

// DOS text for the host's own output, which is UTF-8: the upper half of
// the code page (a name's "Ä") as its character; control codes and ASCII
// stay as they are.
std::string host_text(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    auto byte = static_cast<uint8_t>(*p);
    if (byte < 0x80) {
      out += *p;
    } else {
      append_utf8(out, cp437_to_unicode(byte));
    }
  }
  return out;
}

}  // namespace

void dos_write_stdout(const char* text) {
  if (!machine::backend_started()) {
    std::fputs(host_text(text).c_str(), stdout);
    std::fflush(stdout);
    return;
  }
  for (const char* p = text; *p; ++p) teletype(*p);
}

int dos_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return length;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(length));
  dos_write_stdout(text.c_str());
  return length;
}

void dos_print_after_exit(const char* text) { machine::append_after_exit(host_text(text).c_str()); }

void dos_delay(unsigned milliseconds) { machine::backend().delay(milliseconds, machine::screen()); }
void dos_sleep(unsigned seconds) { dos_delay(seconds * 1000); }
void dos_sound(unsigned hertz, unsigned milliseconds) {
  machine::backend().tone(hertz, milliseconds, machine::screen());
}

void dos_exit(int status) { machine::exit(status); }
