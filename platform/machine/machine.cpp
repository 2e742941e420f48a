#include "machine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "backend.h"
#include "keyboard.h"
#include "machine_state.h"
#include "machine_store.h"
#include "screen.h"

namespace machine {

namespace {
// Made on first use in a function of its own, so that state() stays a
// load and a test that the accessors below take in: a program's poll
// between two small blocks goes through it some ten times.
[[gnu::noinline]] State& made_state() {
  static State s;
  return s;
}
}  // namespace

State& state() {
  static State& s = made_state();
  return s;
}

namespace {
BackendMaker chosen_maker = nullptr;
}  // namespace

void use_backend_maker(BackendMaker maker) { chosen_maker = maker; }

ScreenBuffer& screen() { return *state().screen; }
KeyboardBuffer& keyboard() { return state().keyboard; }

Backend& backend() {
  State& s = state();
  if (!s.backend) {
    if (chosen_maker == nullptr) {
      std::fputs("no display was chosen for the machine before its first use\n", stderr);
      std::abort();
    }
    s.backend = chosen_maker();
    // The adapter decides the screen's size; what was drawn before the
    // display existed is not kept (nothing is drawn before video set-up).
    if (s.backend->rows() != s.screen->rows()) s.screen = std::make_unique<ScreenBuffer>(s.backend->rows());
    // The console writes in the attribute found under the cursor, without
    // its blink bit.
    s.console.attr = s.screen->attr_at(s.screen->cursor_row, s.screen->cursor_col) & 0x7F;
  }
  return *s.backend;
}

bool backend_started() { return state().backend != nullptr; }

uint8_t keyboard_flags() { return state().keyboard_flags; }
void set_keyboard_flags(uint8_t flags) { state().keyboard_flags = flags; }

void note_work() { ++state().work; }
uint64_t work_count() { return state().work; }

void set_break_handler(void (*handler)()) { state().break_handler = handler; }
void run_break_handler() {
  if (state().break_handler) state().break_handler();
}

ConsoleState& console() { return state().console; }
void append_after_exit(const char* text) { state().after_exit += text; }

void finish(int status) {
  State& s = state();
  if (!s.exiting) {
    s.exiting = true;
    // The backend stays allocated: this may run inside one of its own
    // calls (a key script that ran out), and the process ends anyway.
    if (s.backend) s.backend->shutdown(status, *s.screen);
    if (!s.after_exit.empty()) std::fwrite(s.after_exit.data(), 1, s.after_exit.size(), stdout);
    s.after_exit.clear();
    std::fflush(stdout);
  }
}

void exit(int status) {
  finish(status);
  std::exit(status);
}

}  // namespace machine
