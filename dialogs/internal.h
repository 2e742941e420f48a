// What the dialog modules share among themselves and with the dialogs'
// test hooks (dialogs/test_hooks/), and nobody else.
#pragma once
#include <cstdint>

#include "window_stack.h"

namespace dialogs_internal {

// The exploding-window stack: its top record and how many it holds.
extern ExplodedWindow* top_window;
extern uint8_t depth;
// The interior row of the progress window's last bar (the total in the
// installer).
extern int16_t total_row;

// A new stack record, not yet filled in; nullptr when memory is short. In
// a file of its own (window_records.cpp), so that a test link can put a
// failing allocation in front of it.
ExplodedWindow* new_exploded_window();

}  // namespace dialogs_internal
