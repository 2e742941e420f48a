#include "terminal_terminfo.h"

// term.h defines a macro for every capability name (lines, columns, ...),
// so it stays in this file alone.
#include <curses.h>
#include <term.h>

TerminalFitness terminal_fitness(const char* term, int fd) {
  int status = 0;
  TERMINAL* before = cur_term;
  if (setupterm(term, fd, &status) != OK) return TerminalFitness::unknown_type;
  const char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
  // Drop the entry again; curses reads its own when it starts.
  TERMINAL* looked_up = set_curterm(before);
  del_curterm(looked_up);
  return addressable ? TerminalFitness::usable : TerminalFitness::no_cursor_addressing;
}
