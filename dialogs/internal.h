// What the dialog modules share among themselves and nobody else.
#pragma once

// Start states of the modules' own variables, for dialogs_reset.
void window_stack_reset();
void progress_reset();
