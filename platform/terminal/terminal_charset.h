// Code page 437 on a terminal whose locale cannot encode it (the C locale
// of a bare container or an ssh session without LANG): the line drawing,
// shades and a few symbols go through the terminal's alternate character
// set instead, the VT100 line-drawing set that curses' ACS_ names stand for.
#pragma once
#include <cstdint>

// The VT100 line-drawing letter for the character ('q' horizontal line,
// 'l' upper left corner, 'a' checker board, '0' solid block...), or 0 when
// the set has nothing like it. Double lines become single ones.
char vt100_line_drawing(uint8_t cp437);
