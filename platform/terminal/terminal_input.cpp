#include "terminal_input.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "terminal_screen.h"

namespace {
// A paste of a long text is taken in pieces, so the screen keeps up.
constexpr size_t kMaxBurst = 256;
// Longer than any key's escape sequence.
constexpr size_t kLongestSequence = 8;

bool escape_near_end(const std::vector<TerminalInput>& burst) {
  size_t from = burst.size() > kLongestSequence ? burst.size() - kLongestSequence : 0;
  for (size_t i = from; i < burst.size(); ++i)
    if (!burst[i].is_key_code && burst[i].value == 27) return true;
  return false;
}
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
    // A piece ends only where no escape sequence may be cut in two: an ESC
    // at its end would be the Esc key, and ESC [ or ESC O with the rest in
    // the next piece would be Alt keys and characters.
    if (burst.size() >= kMaxBurst && !escape_near_end(burst)) break;
  }
  wtimeout(stdscr, 0);
  return resized;
}
