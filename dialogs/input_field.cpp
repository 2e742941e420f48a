// The labelled one-line input field and the help window F1 opens.
#include "input_field.h"

#include <cstring>

#include "dos.h"
#include "kit.h"
#include "message_box.h"
#include "settings.h"
#include "window_stack.h"

namespace {

// Edits one line of text in place in the caller's buffer, reading keys one at a time and redrawing
// the whole field after a change to the text or cursor. Plain keys edit, accept or cancel; keys
// that arrive as a zero byte plus a code move the cursor, delete, open the help window or ask to
// quit. The installer flag picks exploding or plain window calls, and in the installer both key
// loops also watch the interrupted flag.
constexpr int field_attr = 14;  // yellow on black
constexpr int label_attr = 112;

// Extended key codes, the second byte of DOS console input.
constexpr int ext_f1 = 59, ext_alt_x = 45, ext_home = 71, ext_end = 79, ext_ins = 82,
              ext_del = 83, ext_left = 75, ext_right = 77;

// Can return, with no callback set or after a declined quit, so callers must be ready to carry on.
void quit() {
  if (dialog_settings.quit) dialog_settings.quit();
}

void ring_bell() { dos_write_stdout("\a"); }

}  // namespace

void draw_input_field(int16_t row, int16_t col, int16_t width, int16_t attr,
                      const char* text, int16_t cursor) {
  // A null text draws as an empty field, and a negative width is clamped before it could turn into
  // a huge size_t.
  size_t length = text ? strnlen(text, width > 0 ? width : 0) : 0;
  for (int i = 0; i < width; ++i) {
    // Blanks fill the cells past the text, which wipes characters just deleted; the unsigned cast
    // keeps codes above 127 from going negative.
    int ch = static_cast<size_t>(i) < length ? static_cast<unsigned char>(text[i]) : ' ';
    kit_print_char(row, col + i, attr, ch);
  }
  kit_goto(row, col + cursor);
}

// The buffer must arrive terminated and hold at least width bytes. Edits stay in it even when Esc
// returns -1.
int16_t input_field(const char* label, char* buffer, int16_t row, int16_t col,
                    int16_t width, int16_t /*kind*/) {
  // kind 0 is the only kind: every printable character from 32 to 126.
  const bool installer = dialog_settings.installer;
  kit_print(row, col, label_attr, label);
  const int16_t field_col = static_cast<int16_t>(col + std::strlen(label));

  int16_t length = static_cast<int16_t>(std::strlen(buffer));
  int16_t cursor = length;
  bool overtype = false;
  auto repaint = [&] { draw_input_field(row, field_col, width, field_attr, buffer, cursor); };
  repaint();
  kit_text_attr(field_attr);

  for (;;) {
    if (installer && interrupted) {
      close_exploding_window();
      // A mode 2 box ends the program, so the loop does not go on from here.
      message_box(2, "Installation interrupted.", 1);
    }
    if (overtype)
      kit_cursor_block();
    else
      kit_cursor_underline();
    kit_show_cursor();
    // Polling instead of waiting in dos_getch lets the interrupted flag be noticed while no key is
    // pressed.
    if (!dos_kbhit()) continue;

    int ch = dos_getch();
    if (ch == 0) {
      switch (dos_getch()) {
        case ext_f1:
          show_help();
          repaint();  // the cursor back into the field
          break;
        case ext_alt_x:
          quit();
          repaint();
          break;
        case ext_del:
          if (cursor == length) {
            kit_sound(1500, 5);
          } else {
            // The count takes in the terminator: in "abc" with the cursor at 1, two bytes move,
            // 'c' and the NUL, leaving "ac".
            std::memmove(buffer + cursor, buffer + cursor + 1, length - cursor);
            --length;
            repaint();
          }
          break;
        case ext_home:
          cursor = 0;
          repaint();
          break;
        case ext_end:
          cursor = length;
          repaint();
          break;
        case ext_ins:
          overtype = !overtype;
          break;
        case ext_left:
          if (cursor > 0) {
            --cursor;
            repaint();
          } else {
            ring_bell();
          }
          break;
        case ext_right:
          if (cursor < length) {
            ++cursor;
            repaint();
          } else {
            ring_bell();
          }
          break;
        default:
          kit_sound(1000, 3);
          break;
      }
      continue;
    }

    switch (ch) {
      // Esc also takes down the caller's dialog window, whereas Enter leaves it open for the
      // caller to close.
      case 27:
        kit_cursor_underline();
        kit_hide_cursor();
        // selmask ends the program after this, and takes down only the
        // dialog's full-size frame; the installer implodes its dialog.
        if (installer)
          close_exploding_window();
        else
          kit_close_window();
        return -1;
      case 24:  // Ctrl-X
        length = 0;
        cursor = 0;
        buffer[0] = '\0';
        repaint();
        break;
      case 8:
        if (cursor == 0) {
          kit_sound(1500, 5);
        } else {
          --cursor;
          // With the cursor already stepped back, this removes the character now under it and
          // pulls the terminator along.
          std::memmove(buffer + cursor, buffer + cursor + 1, length - cursor);
          --length;
          repaint();
        }
        break;
      case 13:
      case 10:
        buffer[length] = '\0';
        kit_cursor_underline();
        kit_hide_cursor();
        return 1;
      default:
        if (ch < 32 || ch > 126) {
          kit_sound(1000, 3);
        } else if (length >= width - 1) {
          kit_sound(1500, 3);
        } else {
          if (!overtype) {
            // The shift overwrites the terminator, which is put back below: 'b' typed at 1 in "ac"
            // moves 'c' to 2, and the NUL goes to 3.
            std::memmove(buffer + cursor + 1, buffer + cursor, length - cursor);
            ++length;
          } else if (cursor == length) {
            // Overtyping lengthens the text only at its end; elsewhere it replaces a character.
            ++length;
          }
          buffer[cursor] = static_cast<char>(ch);
          ++cursor;
          buffer[length] = '\0';
          repaint();
        }
        break;
    }
  }
}

void show_help() {
  const bool installer = dialog_settings.installer;
  if (installer) {
    if (open_exploding_window(8, 5, 19, 68, 1, 15, 15) == 0) fatal_exit(1);
  } else {
    if (kit_open_window(8, 5, 19, 68, 1, 15, 15) == 0) fatal_exit(1);
  }
  add_window_shadow();
  kit_window_title(dialog_settings.help_title ? dialog_settings.help_title : "", 15);
  if (dialog_settings.help_lines) {
    for (int i = 0; i < dialog_settings.help_line_count; ++i)
      if (dialog_settings.help_lines[i]) kit_print(i + 1, 3, 14, dialog_settings.help_lines[i]);
  }
  kit_window_bottom_text(" [ESC] ", 5, 2);
  kit_window_bottom_text("Abort ", 12, 15);

  for (;;) {
    if (installer && interrupted) {
      close_exploding_window();
      message_box(2, "Installation aborted.", 1);
    }
    kit_hide_cursor();
    int ch = dos_getch();
    if (ch == 27) break;
    // The second read happens only after a zero byte, and uses up the code of other extended keys
    // too, so F1's 59 is not taken for a typed ';'.
    if (ch == 0 && dos_getch() == ext_alt_x) {
      // The help window goes first; a declined quit ends the help too.
      if (installer)
        close_exploding_window();
      else
        kit_close_window();
      quit();
      return;
    }
  }
  if (installer)
    close_exploding_window();
  else
    kit_close_window();
}
