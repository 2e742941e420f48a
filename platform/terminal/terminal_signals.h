// Signal handling while the terminal is in our hands.
//
// A signal that ends the program (SIGTERM, SIGHUP, SIGQUIT, and the crash
// signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// SIGXCPU, SIGXFSZ) first puts the terminal back: the handler writes the
// saved reset sequence (leave the alternate screen, cursor visible,
// attributes off) and restores the saved terminal modes, both
// async-signal-safe, and then lets the signal do what it would have done.
// SIGINT from outside is the PC's Ctrl-Break: the handler only notes it,
// and the next keyboard read hands it to the program. (The Ctrl-C key
// itself arrives as a character, as the terminal is in raw mode.)
//
// SIGTSTP puts the terminal back the same way and then stops the process;
// SIGCONT (after SIGTSTP, or after a SIGSTOP, which cannot be caught) is
// only noted: the next keyboard read sets the program's modes again and
// repaints the whole screen.
//
// Resizes are left to curses, whose SIGWINCH handler only sets a flag that
// its next read reports as KEY_RESIZE; nothing is drawn from a handler.
#pragma once
#include <string>

namespace terminal_signals {

// Saves the terminal modes of fd as they are now, and the handlers of the
// signals above, before curses changes either; false when fd is not a
// terminal.
bool save_modes(int fd);
// Installs the handlers; the terminal's modes now are the program's.
// reset_sequence is what to write to fd to put the terminal back (bounded:
// a longer one is cut at the capacity, which keeps what matters most at
// its front).
void install(const std::string& reset_sequence);
// The handlers that were there before curses started; the saved state is
// dropped.
void uninstall();

// True once for each SIGINT received since the last call.
bool take_break();
// True when take_break() would be, without taking it.
bool break_pending();
// True once after each SIGCONT received since the last call.
bool take_continued();
// Sets the program's terminal modes (as they were at install) again.
void program_modes_again();

}  // namespace terminal_signals
