// The installer's variant of the shared dialogs: its colours and keys, its
// two endings and its help text.
#include "install.h"
#include "settings.h"

void use_installer_dialogs() {
  dialog_settings.installer = true;
  dialog_settings.normal_exit = exit_installer;
  dialog_settings.quit = abort_installation;
  dialog_settings.help_title = "  Installation  Help  ";
  dialog_settings.help_lines = installer_help_lines;
  dialog_settings.help_line_count = 8;
}
