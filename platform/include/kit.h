// The text-window kit: windows with save-under, borders, shadows, titles,
// printing relative to a window's interior, one-key answers, hot keys, the
// cursor, whole-screen save and restore, tones and the kit's last error.
//
// Coordinates of windows are absolute screen rows and columns; everything
// printed into a window is relative to its interior (row 0, column 0 is
// the first cell inside the border; a window with style 5 has no border,
// so its interior is the whole rectangle).
#pragma once
#include <cstdint>

using WindowHandle = int;

// Last-error numbers, as every window and print operation sets them.
namespace kit_error {
constexpr int none = 0;          // "No error"
constexpr int memory = 2;        // "Memory allocation error"
constexpr int no_window = 4;     // "No active window"
constexpr int coordinates = 5;   // "Invalid coordinates"
constexpr int box_type = 9;      // "Invalid box type"
}  // namespace kit_error
int kit_last_error();
void kit_set_last_error(int number);
const char* kit_error_text(int number);

// Video set-up: finds the adapter (starts the display backend on the first
// call), reads the mode (never sets it), the rows and columns.
void kit_video_init();
int kit_video_mode();  // 3 colour, 7 monochrome
int kit_video_rows();
int kit_video_columns();

// Windows. Styles: 0 single, 1 double, 2 double vertical with single
// horizontal, 3 single vertical with double horizontal, 4 half blocks,
// 5 no border. open returns a handle (non-zero) or 0 with the last error
// set (5 bad rectangle, 9 bad style, 2 no memory for the save area).
WindowHandle kit_open_window(int top, int left, int bottom, int right,
                             int style, int border_attr, int interior_attr);
int kit_close_window();  // the active window; 4 when none is open
void kit_close_all_windows();
// The drop shadow of the active window: two columns right of it from its
// second row down to one row below it, and the row below it from its third
// column on; the cells keep their characters and take attr.
int kit_window_shadow(int attr);
int kit_window_title(const char* text, int attr);  // centred on the top border
// Text on the bottom border, offset columns from the left corner; refused
// (error 5, nothing drawn) when it does not fit on the border.
int kit_window_bottom_text(const char* text, int offset, int attr);

// Printing inside the active window, clipped at its right edge; a start
// outside the interior is error 5.
int kit_print(int row, int col, int attr, const char* text);
int kit_print_right(int row, int end_col, int attr, const char* text);
int kit_print_centred(int row, int attr, const char* text);  // refused if too wide
int kit_print_char(int row, int col, int attr, int ch);
int kit_goto(int row, int col);  // the window cursor (and the hardware cursor)
void kit_text_attr(int attr);    // attribute for kit_puts / kit_printf
// Prints at the window cursor: \n next row start, \r row start, \b one
// back, \a bell; ESC 'R' n row, ESC 'C' n column, ESC 'A' n attribute
// (n a single byte); wraps at the right edge and scrolls at the bottom.
int kit_puts(const char* text);
int kit_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A horizontal line across the interior row: style 0..3 picks the line
// character; where it meets the window's border the junction is drawn.
int kit_hline(int row, int col, int length, int style, int attr);
void kit_fill_char(int ch);  // interior fill of windows opened from now on

// One key from valid (upper-cased), echoed at the window cursor; Enter
// gives default_char, Esc gives 0, other keys are refused. Hot keys act.
int kit_answer_key(const char* valid, int default_char);
// Hot keys: BIOS key code and handler, acted on by every kit key read.
using HotKeyHandler = void (*)();
void kit_hotkey(uint16_t key, HotKeyHandler handler);
struct HotKeyList;
// Puts replacement in service (nullptr: an empty list) and returns the
// list that was in service, to be put back later.
HotKeyList* kit_hotkeys_swap(HotKeyList* replacement);
uint16_t kit_get_key();  // waits for a BIOS key code, hot keys first

// The cursor (absolute screen coordinates for read and set).
void kit_hide_cursor();
void kit_show_cursor();  // visible again in the shape it had
void kit_cursor_underline();
void kit_cursor_block();
void kit_read_cursor(int* row, int* col);
void kit_set_cursor(int row, int col);

// The whole screen: a malloc'ed copy of every cell, nullptr when memory
// runs out; restore puts it back and frees it.
uint8_t* kit_save_screen();
void kit_restore_screen(uint8_t* saved);

// The mouse: no driver is ever present.
int kit_mouse_init();  // 0: none
void kit_mouse_flags(int flags);
void kit_mouse_move(int row, int col);
void kit_mouse_hide();
void kit_mouse_show();

// Speaker: a timer divisor (1193182 Hz / divisor) for ticks of 1/18.2 s.
void kit_sound(unsigned divisor, unsigned ticks);
void kit_bell();
