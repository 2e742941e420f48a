// How a PC text attribute looks on the host terminal: its 16 colours in
// the terminal's own order, or the monochrome adapter's renditions.
#pragma once
#include <cstdint>

// What the terminal can show. sixteen: every PC colour as a terminal
// colour; eight: the bright half of the foregrounds drawn in bold;
// mono: no colour at all, as on a monochrome display adapter.
enum class ColourDepth { mono, eight, sixteen };

ColourDepth choose_colour_depth(bool no_color_set, bool has_colours, int colours, int colour_pairs);

// The terminal colour number of a PC colour (0..15). The PC counts
// blue, green, cyan, red, ... (blue is bit 0), the terminal red, green,
// yellow, blue, ... (red is bit 0).
int pc_to_terminal_colour(int pc_colour);

struct CellLook {
  short pair = 0;  // colour pair; 0 is light grey on black
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool blank = false;  // draw a space: the attribute shows no character
};

// The look of an attribute byte: bits 0..3 foreground, 4..6 background,
// bit 7 blink (drawn as the terminal's blink, which some terminals ignore).
CellLook look_for_attribute(uint8_t attr, ColourDepth depth);

// The colour pairs that look_for_attribute uses, as pair -> (foreground,
// background) in terminal colour numbers; pair 0 is left to the terminal.
int colour_pair_count(ColourDepth depth);
void colours_of_pair(int pair, ColourDepth depth, int* fg, int* bg);
