// The mask modifier's entry: the machine's settings are checked, the
// command line is taken in DOS's code page, the shared dialogs take
// selmask's variant and its endings, then the run sequence starts.
#include "dos.h"
#include "selmask.h"

int main(int argc, char** argv) {
  dos_check_settings();
  dos_command_line(&argc, &argv);
  use_selmask_dialogs();
  selmask_main(argc, argv);
}
