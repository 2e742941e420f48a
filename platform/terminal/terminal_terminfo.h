// What the terminfo entry of a terminal type says, looked up before curses
// starts on it (starting writes to the terminal already).
#pragma once

enum class TerminalFitness { usable, unknown_type, no_cursor_addressing };

// The terminal type term on the terminal at fd.
TerminalFitness terminal_fitness(const char* term, int fd);
