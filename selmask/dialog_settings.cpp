// The mask modifier's variant of the shared dialogs: its endings and its
// help window.
#include "dialogs.h"
#include "selmask.h"

void use_selmask_dialogs() {
  dialog_settings.installer = false;
  dialog_settings.normal_exit = exit_program;
  dialog_settings.quit = confirm_quit;
  dialog_settings.help_title = "  Help  ";
  dialog_settings.help_lines = selmask_help_lines;
  dialog_settings.help_line_count = 8;
}
