#include "console_colour.h"

uint16_t console_attribute(uint8_t pc_attribute, bool monochrome) {
  // Bit 7 is blink on the PC and a bright background on the console:
  // the console does not blink, so the background keeps its colour.
  if (!monochrome) return pc_attribute & 0x7F;
  const int foreground = pc_attribute & 0x07;
  const int background = (pc_attribute >> 4) & 0x07;
  const int bright = pc_attribute & 0x08;
  if (foreground == 0 && background != 0) return 0x70;  // reverse
  if (foreground == 0) return 0x00;                     // nothing shows
  return static_cast<uint16_t>(0x07 | bright);
}
