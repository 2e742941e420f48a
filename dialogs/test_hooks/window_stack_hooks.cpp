// The exploding-window stack's reset and its failing record allocation.
// The allocation hook sits in front of the dialogs' own allocation of a
// record (the linker's --wrap, set in dialogs/CMakeLists.txt): the
// dialogs never ask whether a test wants it to fail.
#include "internal.h"
#include "testing.h"

ExplodedWindow* real_new_exploded_window() __asm__("__real__ZN16dialogs_internal19new_exploded_windowEv");
ExplodedWindow* hooked_new_exploded_window() __asm__("__wrap__ZN16dialogs_internal19new_exploded_windowEv");

namespace {
bool g_fail_allocation = false;
}  // namespace

void exploding_test_fail_allocation(bool fail) { g_fail_allocation = fail; }

ExplodedWindow* hooked_new_exploded_window() {
  return g_fail_allocation ? nullptr : real_new_exploded_window();
}

void window_stack_reset() {
  using dialogs_internal::top_window;
  while (top_window != nullptr) {
    ExplodedWindow* below = top_window->below;
    delete top_window;
    top_window = below;
  }
  dialogs_internal::depth = 0;
  g_fail_allocation = false;
}
