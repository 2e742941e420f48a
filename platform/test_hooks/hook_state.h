// The failure hooks' own state, emptied by the resets.
#pragma once

namespace test_hooks {
void clear_read_failures();
void clear_allocation_failures();
}  // namespace test_hooks
