// The new-mask entry: one dialog with one input field for the up to three
// characters that replace "TXT". A decimal point is refused; everything
// else is taken as typed, lower case included.
#include <cstring>

#include "dialogs.h"
#include "kit.h"
#include "selmask.h"

char new_mask[4];

bool enter_mask() {
  static bool first_call = true;
  if (first_call) {
    std::strcpy(new_mask, "*");
    first_call = false;
  }

  if (open_exploding_window(9, 15, 13, 61, 1, 112, 112) == 0) fatal_exit(1);
  add_window_shadow();
  kit_window_title("  Process Infomation  ", 113);

  for (;;) {
    // On Esc the field has already closed the window.
    if (input_field("Enter New File Extension Mask Value  ", new_mask, 1, 2, 4, 0) == -1)
      return false;
    // Only the text counts: after a shorter entry the bytes behind its NUL
    // may still hold an earlier, refused dot, which the editor never sees.
    if (std::memchr(new_mask, '.', strnlen(new_mask, 3)) != nullptr) {
      message_box(1, "Specify a 3 characture extension only!\n\nNo decimal points are allowed.", 1);
      continue;
    }
    close_exploding_window();
    return true;
  }
}
