#include "terminal_input.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "terminal_screen.h"

namespace {
// A paste of a long text is taken in pieces, so the screen keeps up.
constexpr size_t max_burst = 256;
// Longer than any key's escape sequence: a sequence still open past this
// many units is no key, whatever its length.
constexpr size_t longest_sequence = 32;
constexpr size_t no_index = static_cast<size_t>(-1);

bool is_char(const TerminalInput& in, uint32_t low, uint32_t high) {
  return !in.is_key_code && in.value >= low && in.value <= high;
}
}  // namespace

bool TerminalInputReader::read(TerminalScreen& terminal, int timeout_ms, std::vector<TerminalInput>& burst) {
  if (!terminal.is_open()) return false;
  terminal.make_current();
  bool resized = false;
  int wait = timeout_ms;
  size_t taken = 0;
  size_t escape_at = no_index;  // where the burst's last ESC is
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
    const TerminalInput in{kind == KEY_CODE_YES, static_cast<uint32_t>(value)};
    ++taken;
    bool open = false;
    if (dropping_sequence_) {
      // Parameter and intermediate bytes go on, a final byte ends it;
      // anything else ends it and is read as it is.
      if (is_char(in, 0x20, 0x3F)) {
        open = true;
      } else {
        dropping_sequence_ = false;
        if (!is_char(in, 0x40, 0x7E)) burst.push_back(in);
      }
    } else {
      burst.push_back(in);
      if (is_char(in, 27, 27)) escape_at = burst.size() - 1;
      open = escape_at != no_index && escape_sequence_open(burst, escape_at);
      if (open && burst.size() - escape_at > longest_sequence) {
        // No key is this long: it goes whole, with an Alt's ESC before it.
        if (escape_at > 0 && is_char(burst[escape_at - 1], 27, 27)) --escape_at;
        burst.resize(escape_at);
        escape_at = no_index;
        dropping_sequence_ = true;
      }
    }
    // A piece ends only where no escape sequence is cut in two: an ESC at
    // its end would be the Esc key, and ESC [ or ESC O with the rest in
    // the next piece would be Alt keys and characters.
    if (taken >= max_burst && !(open && !dropping_sequence_)) break;
  }
  wtimeout(stdscr, 0);
  return resized;
}
