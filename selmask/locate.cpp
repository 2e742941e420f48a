// Locating QBASIC.EXE: in the /p directory, or by the DOS search of the
// current directory and then PATH. The path found is shown for two
// seconds and left in qbasic_path; the window stays open for the patch.
#include <cstdio>
#include <cstring>

#include "dialogs.h"
#include "dos.h"
#include "kit.h"
#include "selmask.h"

char qbasic_path[256];

namespace {

// Interior width of the window: a wider "Found at" line is not shown.
constexpr size_t interior_width = 51;

void show_found(const char* path) {
  char line[320];
  std::snprintf(line, sizeof line, "Found at '%s'", path);
  if (std::strlen(line) <= interior_width) kit_print_centred(1, 116, line);
}

// path ends in "QBASIC.EXE" or "QBASIC.BAK"; the extension is swapped.
void swap_extension(char* path, const char* extension) {
  size_t length = std::strlen(path);
  if (length >= 4) std::memcpy(path + length - 4, extension, 4);
}

// A run stopped between its two renames leaves the unpatched file as
// QBASIC.BAK with no QBASIC.EXE beside it (the patched file still waits as
// QBASIC.MOD). Where no QBASIC.EXE is found, such a QBASIC.BAK stands for
// it, so that the next run makes QBASIC.EXE again from the backup.
bool backup_without_exe(const char* exe_path) {
  char backup[sizeof qbasic_path];
  std::snprintf(backup, sizeof backup, "%s", exe_path);
  swap_extension(backup, ".BAK");
  return dos_exists(backup);
}

}  // namespace

void locate_qbasic() {
  if (open_exploding_window(7, 14, 11, 66, 1, 112, 112) == 0) fatal_exit(1);
  add_window_shadow();
  kit_window_title(" Locating 'QBASIC.EXE' ", 113);

  if (option_given) {
    // Only a backslash counts as the separator already there.
    size_t length = std::strlen(option_pathname);
    if (length > 0 && option_pathname[length - 1] == '\\')
      std::snprintf(qbasic_path, sizeof qbasic_path, "%sQBASIC.EXE", option_pathname);
    else
      std::snprintf(qbasic_path, sizeof qbasic_path, "%s\\QBASIC.EXE", option_pathname);
    if (!dos_exists(qbasic_path) && !backup_without_exe(qbasic_path)) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "Unable to find 'QBASIC.EXE' on the specified path.\n\n'%s'\n\n"
                    "Read the file 'SELMASK.DOC' for information\n"
                    "on how this program searches for 'QBASIC.EXE'\n"
                    "and for additional command line options.",
                    option_pathname);
      message_box(2, text, 1);
      exit_program();
    }
    show_found(qbasic_path);
  } else {
    char found[256];
    bool found_exe = dos_search_path("QBASIC.EXE", found, sizeof found) == 1;
    bool found_backup = !found_exe && dos_search_path("QBASIC.BAK", found, sizeof found) == 1;
    if (!found_exe && !found_backup) {
      message_box(2,
                  "Unable to find 'QBASIC.EXE' on your current path.\n\n"
                  "Read the file 'SELMASK.DOC' for information\n"
                  "on how this program searches for 'QBASIC.EXE'\n"
                  "and for additional command line options.",
                  1);
      exit_program();
    }
    if (found_backup) swap_extension(found, ".EXE");
    show_found(found);
    std::snprintf(qbasic_path, sizeof qbasic_path, "%s", found);
  }
  dos_sleep(2);
}
