// The installer's title screen: the shaded background, the status line and
// the DOS version check that runs while they show.
#pragma once
#include <cstdint>

void draw_title_background();
void draw_status_line();
void check_dos_version();

// The background in its two built-in forms, made from one 13 x 5 tile of
// the three shade characters: the colour screen image (80 x 25 cells of
// character and attribute 120) and the same characters as 25 console lines
// without attributes (the last one 79 long; the bottom-right cell is
// written through the BIOS so that the screen does not scroll).
struct TitleImage {
  uint8_t bytes[4000];
};
struct TitleLines {
  char lines[25][81];
};
extern const TitleImage title_image;
extern const TitleLines title_lines;
