// The read-failure hook's state, emptied by dos_reset.
#pragma once

namespace test_hooks {
void clear_read_failures();
}  // namespace test_hooks
