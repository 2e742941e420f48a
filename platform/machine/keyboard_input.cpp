#include "keyboard_input.h"

#include "backend.h"
#include "bios.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "screen.h"

namespace keyboard_input {
namespace {
// With Caps Lock on, a PC keyboard gives letters with their case swapped.
uint16_t with_caps_lock(uint16_t code) {
  if (!(machine::keyboard_flags() & kb_flag_caps_lock)) return code;
  uint8_t ch = code & 0xFF;
  if (ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
  else if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
  else return code;
  return static_cast<uint16_t>((code & 0xFF00) | ch);
}

bool is_break(uint16_t code, bool ctrl_c_breaks) {
  return code == key::ctrl_break || (ctrl_c_breaks && (code & 0xFF) == 3);
}

// Each break key is removed before the handler runs, which may end the
// program or, in the installer, only set a flag and come back.
void handle_breaks(bool ctrl_c_breaks) {
  KeyboardBuffer& keys = machine::keyboard();
  while (!keys.empty() && is_break(keys.front(), ctrl_c_breaks)) {
    keys.pop();
    machine::run_break_handler();
  }
}
}  // namespace

bool poll(bool ctrl_c_breaks) {
  machine::backend().poll_keys(machine::keyboard(), machine::screen());
  handle_breaks(ctrl_c_breaks);
  return !machine::keyboard().empty();
}

uint16_t take() {
  KeyboardBuffer& keys = machine::keyboard();
  for (;;) {
    machine::backend().wait_for_key(keys, machine::screen());
    handle_breaks(false);
    if (!keys.empty()) return with_caps_lock(keys.pop());
  }
}

}  // namespace keyboard_input
