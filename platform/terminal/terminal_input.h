// Reading the terminal's input through curses.
#pragma once
#include <vector>

#include "terminal_keys.h"

class TerminalScreen;

// Reads the terminal's input in bursts. A burst never ends inside an
// escape sequence, and a control sequence longer than any key's is dropped
// whole, the part of it that comes in a later read too.
class TerminalInputReader {
 public:
  // Waits up to timeout_ms (0: not at all) for input, then takes what
  // follows without waiting, into burst. True when curses reported a
  // resize (its KEY_RESIZE) on the way; the resize itself is not put in
  // burst.
  bool read(TerminalScreen& terminal, int timeout_ms, std::vector<TerminalInput>& burst);

 private:
  // The rest of an overlong control sequence is still to be dropped.
  bool dropping_sequence_ = false;
};
