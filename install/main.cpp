// The installer's entry: the shared dialogs take the installer's variant
// and its endings, then the run sequence starts. The command line is not
// read; the installer takes no arguments.
#include "install.h"

int main() {
  use_installer_dialogs();
  run_installer();
}
