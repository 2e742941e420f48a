// The installer's entry: the machine's settings are checked, the shared
// dialogs take the installer's variant and its endings, then the run
// sequence starts. The command line is not read; the installer takes no
// arguments.
#include "dos.h"
#include "install.h"

int main() {
  dos_check_settings();
  use_installer_dialogs();
  run_installer();
}
