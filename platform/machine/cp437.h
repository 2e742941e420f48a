// Code page 437, the PC's character set, as Unicode: the one table of the
// platform, both ways. Drawn on a host or written to a log, its text is
// UTF-8, hence the codec with it.
#pragma once
#include <cstdint>
#include <string>

#include "utf8.h"

// What the PC draws for each byte: the control codes are the glyphs of the
// character generator (smileys, arrows), 0 is drawn as a blank.
extern const char32_t cp437_glyphs[256];
inline char32_t cp437_to_unicode(uint8_t ch) { return cp437_glyphs[ch]; }

// The byte that shows a Unicode character as typed text: printable ASCII
// as itself, the upper half (0x80..0xFF) by its glyph; 0 when none does.
// The glyphs of the control codes and of 7Fh are not typed text.
uint8_t unicode_to_cp437(char32_t cp);
