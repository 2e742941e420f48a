// Test support: every module's state back to the start.
#include "testing.h"

#include "internal.h"
#include "settings.h"

void dialogs_reset() {
  window_stack_reset();
  progress_reset();
  interrupted = 0;
}
