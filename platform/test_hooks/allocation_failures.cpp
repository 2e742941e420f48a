// The kit's allocation-failure hook, in front of the kit's question whether
// memory may be taken (the linker's --wrap, set in platform/CMakeLists.txt).
#include "hook_state.h"
#include "test_hooks.h"

bool real_allocation_allowed() __asm__("__real__ZN12kit_internal18allocation_allowedEv");
bool hooked_allocation_allowed() __asm__("__wrap__ZN12kit_internal18allocation_allowedEv");

namespace {
int g_allocations_to_go = -1;  // before the one that fails; -1 never
}  // namespace

namespace test_hooks {
void clear_allocation_failures() { g_allocations_to_go = -1; }
}  // namespace test_hooks

void kit_test_fail_allocation(int nth) { g_allocations_to_go = nth > 0 ? nth : -1; }

bool hooked_allocation_allowed() {
  if (g_allocations_to_go > 0 && --g_allocations_to_go == 0) {
    g_allocations_to_go = -1;
    return false;
  }
  return real_allocation_allowed();
}
