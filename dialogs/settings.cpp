// The process-wide state the shared dialogs share with the program that
// runs them. Each program fills dialog_settings in its main before it
// opens the first dialog.
#include "settings.h"

DialogSettings dialog_settings;
int16_t interrupted = 0;
int saved_drive = 0;
