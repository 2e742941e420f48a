// The resets of the machine, the kit and the DOS services.
#include <cstdlib>

#include "backend.h"
#include "dos_drives.h"
#include "dos_work_files.h"
#include "kit_state.h"
#include "machine_store.h"
#include "hook_state.h"
#include "test_hooks.h"

namespace {
// A test uses the machine without a program's start: the display is
// chosen as that start chooses it.
[[maybe_unused]] const bool display_chosen = (machine::use_backend_maker(make_chosen_backend), true);
}  // namespace

namespace machine {

void reset() {
  State& s = state();
  s.backend.reset();
  s = State{};
  kit_reset();
  dos_reset();
}

}  // namespace machine

void kit_reset() {
  kit_internal::State& s = kit_internal::state();
  // A later restore of a copy freed here is ignored.
  for (auto& [copy, size] : s.saved_screens) std::free(copy);
  s = kit_internal::State{};
  test_hooks::clear_allocation_failures();
}

void dos_reset() {
  dos::g_state.reset();
  // A work file a test left open is no longer one: a signal later in the
  // process must not remove a file of that name made since.
  for (dos_work_files::Entry& entry : dos_work_files::table) entry.used = 0;
  test_hooks::clear_read_failures();
  test_hooks::clear_write_failures();
}
