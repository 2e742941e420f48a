// The one emulated PC's process-wide state, behind the functions of
// machine.h. Only the machine's own module and the tests' reset use it.
#pragma once
#include <memory>
#include <string>

#include "backend.h"
#include "keyboard.h"
#include "machine_state.h"
#include "screen.h"

namespace machine {

struct State {
  std::unique_ptr<ScreenBuffer> screen = std::make_unique<ScreenBuffer>(25);
  KeyboardBuffer keyboard;
  std::unique_ptr<Backend> backend;
  uint8_t keyboard_flags = 0;
  uint64_t work = 0;
  void (*break_handler)() = nullptr;
  std::string after_exit;
  ConsoleState console;
  bool exiting = false;
};

State& state();

}  // namespace machine
