#include "terminal_charset.h"

char vt100_line_drawing(uint8_t cp437) {
  switch (cp437) {
    case 0xC4: case 0xCD: return 'q';  // horizontal lines
    case 0xB3: case 0xBA: return 'x';  // vertical lines
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';  // ├
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';  // ┤
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';  // ┬
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';  // ┴
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';  // ┼
    case 0xB0: return 'h';                                   // light shade: board
    case 0xB1: case 0xB2: return 'a';                        // shades: checker board
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return '0';  // blocks
    case 0xFE: return '0';
    case 0x04: return '`';  // diamond
    case 0xF8: return 'f';  // degree
    case 0xF1: return 'g';  // plus-minus
    case 0xF3: return 'y';  // less or equal
    case 0xF2: return 'z';  // greater or equal
    case 0xE3: return '{';  // pi
    case 0xF9: case 0xFA: case 0x07: return '~';  // bullets
    case 0x18: case 0x1E: return '-';  // up
    case 0x19: case 0x1F: return '.';  // down
    case 0x1A: case 0x10: return '+';  // right
    case 0x1B: case 0x11: return ',';  // left
    default: return 0;
  }
}
