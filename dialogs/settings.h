// What each program supplies to the shared dialogs: which program's
// colours, geometry and keys they use, and the program's entry points.
#pragma once
#include <cstdint>

struct DialogSettings {
  bool installer = false;               // install's variant of every dialog
  void (*normal_exit)() = nullptr;      // exit_program / exit_installer
  // Alt-X: confirm_quit in selmask; in install abort_installation, which
  // is also what every abort of the installer's dialogs runs.
  void (*quit)() = nullptr;
  const char* help_title = "  Help  ";  // title of the help window
  const char* const* help_lines = nullptr;  // the installer's help text
  int help_line_count = 0;
};
extern DialogSettings dialog_settings;

// Set by the Esc poll (and in install by the break handler), 0 or 1.
extern int16_t interrupted;
// The drive current at start (0 = A); confirm_quit selects it again.
extern int saved_drive;
