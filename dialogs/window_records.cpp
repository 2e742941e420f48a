// Where the exploding-window stack's records come from.
#include <new>

#include "internal.h"

namespace dialogs_internal {

ExplodedWindow* new_exploded_window() { return new (std::nothrow) ExplodedWindow; }

}  // namespace dialogs_internal
