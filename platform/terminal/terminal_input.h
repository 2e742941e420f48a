// Reading the terminal's input through curses.
#pragma once
#include <vector>

#include "terminal_keys.h"

class TerminalScreen;

// Waits up to timeout_ms (0: not at all) for input, then takes what
// follows without waiting, into burst. True when curses reported a resize
// (its KEY_RESIZE) on the way; the resize itself is not put in burst.
bool read_terminal_input(TerminalScreen& terminal, int timeout_ms, std::vector<TerminalInput>& burst);
