// Test support for the shared dialogs: put their process-wide state back
// to the start, and make the next exploding-window record fail to
// allocate, so the out-of-memory road can be walked in-process.
#pragma once

// Empties the exploding-window stack (frees its records, touches no kit
// window), clears interrupted and forgets the progress window's rows.
// dialog_settings and saved_drive stay as the test set them.
void dialogs_reset();
// true: every following exploding-window record allocation fails.
void exploding_test_fail_allocation(bool fail);
