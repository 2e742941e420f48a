// Test support for the shared dialogs, in a library only tests, tools,
// benchmarks and fuzz targets link (dialogs_test_hooks): put the dialogs'
// process-wide state back to the start, and make the next exploding-window
// record fail to allocate, so the out-of-memory road can be walked
// in-process. The programs' binaries hold none of it.
#pragma once

// Empties the exploding-window stack (frees its records, touches no kit
// window), clears interrupted and forgets the progress window's rows.
// dialog_settings and saved_drive stay as the test set them.
void dialogs_reset();
// The parts of dialogs_reset: the stack (and the allocation failure
// below), and the progress window's rows.
void window_stack_reset();
void progress_reset();
// true: every following exploding-window record allocation fails.
void exploding_test_fail_allocation(bool fail);
