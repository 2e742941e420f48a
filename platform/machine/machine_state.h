// Machine state shared by the platform's own modules (not by programs).
#pragma once
#include <cstdint>

namespace machine {

// DOS console state: the attribute standard output writes in, and the
// scan code of an extended key whose 0 byte was already handed out.
struct ConsoleState {
  uint8_t attr = 7;
  int pending_scan = -1;
};
ConsoleState& console();

void append_after_exit(const char* text);

}  // namespace machine
