// The resets of the machine, the kit and the DOS services.
#include <cstdlib>
#include <functional>
#include <utility>

#include "dos_drives.h"
#include "dos_work_files.h"
#include "kit_state.h"
#include "machine_store.h"
#include "read_failures.h"
#include "test_hooks.h"

namespace machine {

void reset() {
  State& s = state();
  std::function<void(int)> hook = std::move(s.exit_hook);
  s.backend.reset();
  s = State{};
  s.exit_hook = std::move(hook);
  kit_reset();
  dos_reset();
}

}  // namespace machine

void kit_reset() {
  kit_internal::State& s = kit_internal::state();
  // A later restore of a copy freed here is ignored.
  for (auto& [copy, size] : s.saved_screens) std::free(copy);
  s = kit_internal::State{};
}

void kit_test_fail_allocation(int nth) { kit_internal::state().fail_allocation_in = nth > 0 ? nth : -1; }

void dos_reset() {
  dos::g_state.reset();
  // A work file a test left open is no longer one: a signal later in the
  // process must not remove a file of that name made since.
  for (dos_work_files::Entry& entry : dos_work_files::table) entry.used = 0;
  test_hooks::clear_read_failures();
}
