#include "terminal_input.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "terminal_screen.h"

namespace {
// A paste of a long text is taken in pieces, so the screen keeps up.
constexpr size_t kMaxBurst = 256;
}  // namespace

bool read_terminal_input(TerminalScreen& terminal, int timeout_ms, std::vector<TerminalInput>& burst) {
  if (!terminal.is_open()) return false;
  terminal.make_current();
  bool resized = false;
  int wait = timeout_ms;
  for (;;) {
    wtimeout(stdscr, wait);
    wint_t value;
    int kind = wget_wch(stdscr, &value);
    if (kind == ERR) break;  // nothing more (or a signal cut the wait short)
    wait = 0;
    if (kind == KEY_CODE_YES && value == KEY_RESIZE) {
      resized = true;
      continue;
    }
    burst.push_back({kind == KEY_CODE_YES, static_cast<uint32_t>(value)});
    // An ESC at the end of a burst would be the Esc key; one more read
    // keeps an Alt+letter whole.
    if (burst.size() >= kMaxBurst && !(burst.back().value == 27 && !burst.back().is_key_code)) break;
  }
  wtimeout(stdscr, 0);
  return resized;
}
