// Reading the keyboard buffer as DOS and the BIOS hand keys out: Caps Lock
// applied, Ctrl-C and Ctrl-Break noticed and passed to the break handler.
#pragma once
#include <cstdint>

namespace keyboard_input {

// Brings in typed keys without waiting, then handles a Ctrl-Break (and,
// when ctrl_c_breaks, a Ctrl-C) at the head of the buffer. True when a
// key is waiting afterwards.
bool poll(bool ctrl_c_breaks);
// Waits for a key and takes it; a Ctrl-Break on the way runs the break
// handler and the wait goes on.
uint16_t take();

}  // namespace keyboard_input
