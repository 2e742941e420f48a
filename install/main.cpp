// The installer's entry: the shared dialogs take the installer's variant
// and its endings, then the run sequence starts. The command line is not
// read; the installer takes no arguments.
#include "install.h"
#include "settings.h"

int main() {
  dialog_settings.installer = true;
  dialog_settings.normal_exit = exit_installer;
  dialog_settings.quit = abort_installation;
  dialog_settings.help_title = "  Installation  Help  ";
  dialog_settings.help_lines = installer_help_lines;
  dialog_settings.help_line_count = 8;
  run_installer();
}
