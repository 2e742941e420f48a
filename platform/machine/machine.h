// The one emulated PC a program runs on: its screen buffer, keyboard
// buffer, keyboard flags, console state and the display backend. State is
// process-wide, as on a PC.
#pragma once
#include <cstdint>

class Backend;
class ScreenBuffer;
class KeyboardBuffer;

namespace machine {

ScreenBuffer& screen();
KeyboardBuffer& keyboard();
// The backend, started on first use from the environment: DOS_SCREEN=
// headless gives the headless one, anything else the terminal.
Backend& backend();
bool backend_started();

// Caps Lock and the other keyboard flags (BIOS byte 0040h:0017h).
uint8_t keyboard_flags();
void set_keyboard_flags(uint8_t flags);

// The DOS services that do a program's work (file reads and writes) note
// it here: a program that polls the keyboard between pieces of work is
// busy, and only one whose polls follow each other with nothing between
// them waits for a key (and may let the processor rest).
void note_work();
uint64_t work_count();

// The break handler and the Ctrl-C / Ctrl-Break check of DOS calls.
void set_break_handler(void (*handler)());
void run_break_handler();

// Ends the process through the backend: finish, then the process exits.
[[noreturn]] void exit(int status);
// The end without the process's exit: the display put back, the text for
// after the end written. Done once; a later call does nothing.
void finish(int status);

}  // namespace machine
