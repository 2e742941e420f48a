// The shared dialogs set up as the installer's program sets them before
// its run: the installer's variant, its endings and its help.
#pragma once
#include "dialogs.h"
#include "install.h"
#include "settings.h"

inline void use_installer_dialogs() {
  dialog_settings.installer = true;
  dialog_settings.normal_exit = exit_installer;
  dialog_settings.quit = abort_installation;
  dialog_settings.help_title = "  Installation  Help  ";
  dialog_settings.help_lines = installer_help_lines;
  dialog_settings.help_line_count = 8;
}
