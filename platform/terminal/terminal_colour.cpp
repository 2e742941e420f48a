#include "terminal_colour.h"

ColourDepth choose_colour_depth(bool no_color_set, bool has_colours, int colours, int colour_pairs) {
  if (no_color_set || !has_colours) return ColourDepth::mono;
  if (colours >= 16 && colour_pairs > colour_pair_count(ColourDepth::sixteen) - 1)
    return ColourDepth::sixteen;
  if (colours >= 8 && colour_pairs > colour_pair_count(ColourDepth::eight) - 1) return ColourDepth::eight;
  return ColourDepth::mono;
}

int pc_to_terminal_colour(int pc_colour) {
  static constexpr int base_colours[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return base_colours[pc_colour & 7] | (pc_colour & 8);
}

// Pairs are numbered so that light grey on black, the colour of a cleared
// PC screen, is pair 0: the terminal's own white on black, which curses
// reserves and never lets us define.
static short pair_number(int fg, int bg, ColourDepth depth) {
  if (depth == ColourDepth::sixteen) return static_cast<short>(bg * 16 + (fg ^ 7));
  return static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
}

int colour_pair_count(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::sixteen: return 8 * 16;
    case ColourDepth::eight: return 8 * 8;
    case ColourDepth::mono: return 0;
  }
  return 0;
}

void colours_of_pair(int pair, ColourDepth depth, int* fg, int* bg) {
  int per_bg = depth == ColourDepth::sixteen ? 16 : 8;
  *bg = pc_to_terminal_colour(pair / per_bg);
  *fg = pc_to_terminal_colour((pair % per_bg) ^ 7);
}

// A monochrome adapter knows four renditions and ignores the background
// otherwise: a black foreground shows nothing on black and is reversed on
// light grey, a blue foreground (colour 1) is underlined, anything else is
// normal; the intensity bit makes it bold. A black foreground on the
// backgrounds only a colour adapter has is reversed as well, so it stays
// readable.
static CellLook mono_look(int fg, int bg) {
  CellLook look;
  if ((fg & 7) == 0) {
    look.blank = bg == 0;
    look.reverse = bg != 0;
  } else if ((fg & 7) == 1) {
    look.underline = true;
  }
  look.bold = (fg & 8) != 0 && !look.blank;
  return look;
}

CellLook look_for_attribute(uint8_t attr, ColourDepth depth) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  CellLook look;
  if (depth == ColourDepth::mono) {
    look = mono_look(fg, bg);
  } else {
    look.pair = pair_number(fg, bg, depth);
    look.bold = depth == ColourDepth::eight && (fg & 8) != 0;
  }
  look.blink = (attr & 0x80) != 0;
  return look;
}
