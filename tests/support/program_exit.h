// In-process runs on the headless machine: the program's exit (its end
// after the last box, a fatal error, a key script run dry) comes back to
// the test as an exception instead of ending the test program.
#pragma once
#include <optional>
#include <utility>

#include "machine.h"
#include "test_hooks.h"

namespace test_support {

struct ProgramExit {
  int status;
};

// From here on the machine's exit throws ProgramExit.
inline void exit_by_exception() {
  machine::set_exit_hook([](int status) { throw ProgramExit{status}; });
}

// Runs f up to the program's end: the exit status, nothing when f
// returned.
template <typename F>
std::optional<int> run_to_exit(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return std::nullopt;
}

}  // namespace test_support
