// The mask modifier's entry: the shared dialogs take selmask's variant
// and its endings, then the run sequence starts.
#include "dialogs.h"
#include "selmask.h"

int main(int argc, char** argv) {
  dialog_settings.installer = false;
  dialog_settings.normal_exit = exit_program;
  dialog_settings.quit = confirm_quit;
  dialog_settings.help_title = "  Help  ";
  selmask_main(argc, argv);
}
