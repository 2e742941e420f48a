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

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The length of a directory name without one trailing backslash.
size_t without_trailing_backslash(const char* name, size_t length) {
  return length > 0 && name[length - 1] == '\\' ? length - 1 : length;
}

// Whether one ';'-separated element of path names directory: equal to it
// but for ASCII letter case and one trailing backslash on either. An
// empty element names no directory.
bool on_search_path(const char* path, const char* directory) {
  const size_t wanted = without_trailing_backslash(directory, strlen(directory));
  for (const char* element = path;; ++element) {
    const char* end = strchr(element, ';');
    size_t length = end ? static_cast<size_t>(end - element) : strlen(element);
    if (length > 0 && without_trailing_backslash(element, length) == wanted) {
      size_t i = 0;
      while (i < wanted && upper_ascii(element[i]) == upper_ascii(directory[i])) ++i;
      if (i == wanted) return true;
    }
    if (!end) return false;
    element = end;
  }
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

  if (on_search_path(path, InstallSettings.destination))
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
