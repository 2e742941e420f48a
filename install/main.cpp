// The installer's entry: the machine's settings are checked, the shared
// dialogs take the installer's variant and its endings, then the run
// sequence starts. The command line is not read; the installer takes no
// arguments. Drive C: must be there: whatever destination is chosen, the
// run ends by updating C:\AUTOEXEC.BAT.
#include "dos.h"
#include "install.h"

int main() {
  dos_check_settings();
  dos_require_drive(2);
  use_installer_dialogs();
  run_installer();
}
