// The mask modifier's entry: the machine's settings are checked, the
// shared dialogs take selmask's variant and its endings, then the run
// sequence starts.
#include "dos.h"
#include "selmask.h"

int main(int argc, char** argv) {
  dos_check_settings();
  use_selmask_dialogs();
  selmask_main(argc, argv);
}
