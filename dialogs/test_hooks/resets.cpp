// The dialogs' state back to the start.
#include "internal.h"
#include "settings.h"
#include "testing.h"

void progress_reset() { dialogs_internal::total_row = 1; }

void dialogs_reset() {
  window_stack_reset();
  progress_reset();
  interrupted = 0;
}
