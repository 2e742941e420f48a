// The PATH check after the copy: is the destination directory on the DOS
// search path, and if not, may the installer add it in C:\AUTOEXEC.BAT?
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "install.h"
#include "message_box.h"

namespace {

[[noreturn]] void exit_box(const char* text) {
  message_box(2, text, 1);
  exit_installer();  // the exit box ends the program itself
}

// How to run the program when its directory stays off the PATH.
[[noreturn]] void explain_change_directory() {
  char text[384];
  snprintf(text, sizeof text,
           "Installation process completed.\n\nTo execute, 'CD' to the '%s' directory.\n\n"
           "Then type '%s'",
           InstallSettings.destination, InstallManifest.program_name);
  exit_box(text);
}

}  // namespace

void offer_path_update() {
  const char* path = dos_getenv("PATH");

  if (path == nullptr || path[0] == '\0') {
    if (message_box(0,
                    "No 'PATH' variable defined!\n\n"
                    "Do you want me to update your 'AUTOEXEC.BAT'\n"
                    "file so that you can run this program from\n"
                    "any directory? ",
                    1))
      update_autoexec();
    explain_change_directory();
  }

  // A plain substring test, byte for byte, as DOS users have always been
  // told: the directory is found anywhere in the value.
  if (strstr(path, InstallSettings.destination) != nullptr)
    exit_box("Installation process completed.\n\n"
             "The directory you installed to exists on your PATH.\n\n"
             "Type 'SELMASK' to exicute.");

  if (message_box(0,
                  "The directory that you installed to does not\n"
                  "exist along your current PATH!\n\n"
                  "In order to run the installed program, you would\n"
                  "have to go to the destination directory first.\n\n"
                  "By adding the destination directory to the PATH, you\n"
                  "could run the installed program from any directory.\n\n"
                  "Do you wish to update the 'AUTOEXEC.BAT' file? ",
                  1))
    update_autoexec();
  explain_change_directory();
}
