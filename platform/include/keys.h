// Key codes in the two forms DOS programs meet them.
//
// The keyboard buffer holds 16-bit BIOS codes: scan code * 256 + character.
// DOS console input hands them out as one character, or as 0 followed by
// the scan code for an extended key (character 0).
#pragma once
#include <cstdint>

namespace key {
constexpr uint16_t esc = 0x011B;
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t tab = 0x0F09;
constexpr uint16_t backspace = 0x0E08;
constexpr uint16_t f1 = 0x3B00;  // F2..F10 follow: 0x3C00..0x4400
constexpr uint16_t home = 0x4700;
constexpr uint16_t up = 0x4800;
constexpr uint16_t left = 0x4B00;
constexpr uint16_t right = 0x4D00;
constexpr uint16_t end = 0x4F00;
constexpr uint16_t down = 0x5000;
constexpr uint16_t ins = 0x5200;
constexpr uint16_t del = 0x5300;
constexpr uint16_t alt_x = 0x2D00;
constexpr uint16_t ctrl_c = 0x2E03;
// Ctrl-Break leaves 0000h in the BIOS buffer and raises the break flag.
constexpr uint16_t ctrl_break = 0x0000;

// Extended codes as the second byte of DOS console input.
constexpr int ext_f1 = 59, ext_alt_x = 45, ext_home = 71, ext_end = 79,
              ext_ins = 82, ext_del = 83, ext_left = 75, ext_right = 77;

// The scan code of a letter key (A..Z, either case), 0 for other bytes.
uint8_t letter_scan(char letter);
// The BIOS code a typed character gives (the scan code of its key where
// the table knows it, the character in the low byte).
uint16_t for_char(unsigned char c);
uint16_t alt_letter(char letter);   // scan code, character 0
uint16_t ctrl_letter(char letter);  // scan code, character 1..26
uint16_t function_key(int n);       // F1..F10
}  // namespace key
