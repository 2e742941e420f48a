// The title background in both forms, the status line and the DOS
// version check.
#include "title_screen.h"

#include <cstdio>

#include "bios.h"
#include "dos.h"
#include "install.h"
#include "kit.h"
#include "message_box.h"
#include "window_stack.h"

namespace {

constexpr uint8_t light = 176, medium = 177, dark = 178;
constexpr uint8_t title_attr = 120;  // dark grey on light grey
constexpr uint8_t last_cell_char = 176;

// Dark lozenges on a medium band, with light shade between the bands.
constexpr uint8_t title_tile[5][13] = {
    {light, light, light, medium, medium, medium, medium, medium, medium, medium, light, light, light},
    {light, medium, medium, medium, medium, dark, dark, dark, medium, medium, medium, medium, light},
    {medium, medium, medium, dark, dark, dark, dark, dark, dark, dark, medium, medium, medium},
    {light, medium, medium, medium, medium, dark, dark, dark, medium, medium, medium, medium, light},
    {light, light, light, medium, medium, medium, medium, medium, medium, medium, light, light, light},
};

constexpr uint8_t tile_char(int row, int col) { return title_tile[row % 5][col % 13]; }

constexpr TitleImage make_title_image() {
  TitleImage image{};
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      image.bytes[(row * 80 + col) * 2] = tile_char(row, col);
      image.bytes[(row * 80 + col) * 2 + 1] = title_attr;
    }
  return image;
}

constexpr TitleLines make_title_lines() {
  TitleLines text{};
  for (int row = 0; row < 25; ++row) {
    int length = row < 24 ? 80 : 79;
    for (int col = 0; col < length; ++col) text.lines[row][col] = static_cast<char>(tile_char(row, col));
    text.lines[row][length] = '\0';
  }
  return text;
}

// The cell the console lines leave out is the tile's own character there.
static_assert(tile_char(24, 79) == last_cell_char);

}  // namespace

constexpr TitleImage title_image = make_title_image();
constexpr TitleLines title_lines = make_title_lines();

void draw_title_background() {
  if (bios_video_mode() == 7) {
    // The monochrome adapter: the lines go through the console, which
    // wraps after each full row; the last cell is written without moving
    // the cursor, so the screen does not scroll up.
    for (const char* line : title_lines.lines) dos_write_stdout(line);
    bios_write_char(last_cell_char);
  } else {
    bios_write_video_memory(0, title_image.bytes, sizeof title_image.bytes);
  }
}

void draw_status_line() {
  if (!kit_open_window(24, 0, 24, 79, 5, 0, 119)) fatal_exit(1);
  kit_print(0, 2, 113, "INSTALL  Version 1.0");
  kit_print_right(0, 72, 116, "[F1]");
  kit_print_right(0, 78, 112, "Help ");
  kit_fill_char(' ');
}

void check_dos_version() {
  int major = 0, minor = 0;
  dos_version(&major, &minor);
  if (major == 0) major = 1;  // DOS 1.x reports 0
  if (major >= 5) return;
  char text[200];
  snprintf(text, sizeof text,
           "This program is used to modify the text editor EDIT\n"
           "supplied with versions 5.0, and later of MS-DOS,\n\n"
           "You are currently running DOS version %d.%d",
           major, minor);
  message_box(2, text, 1);
  exit_installer();
}
