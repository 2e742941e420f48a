// The PC BIOS and hardware facts the programs use.
#pragma once
#include <cstdint>

int bios_video_mode();  // INT 10h function 0Fh: 3 colour, 7 monochrome
// INT 10h function 0Ah: the character at the cursor, page 0, count 1; the
// cell keeps its attribute and the cursor does not move.
void bios_write_char(int ch);
// Colour text video memory at B800h:offset (character, attribute pairs).
void bios_write_video_memory(int offset, const uint8_t* data, int count);

// INT 11h: bit 0 set when floppy drives exist, bits 6-7 their count - 1.
uint16_t bios_equipment();
// INT 13h function 02h with a count of 0 on drive 0 (A) or 1 (B): the
// status; 0x80 (time-out) when no disk is in the drive.
int bios_disk_status(int drive);

// The keyboard flag byte at 0040h:0017h.
constexpr uint8_t kb_flag_caps_lock = 0x40;
uint8_t bios_keyboard_flags();
void bios_set_keyboard_flags(uint8_t flags);

// INT 16h: wait for a key / is a key waiting (both notice Ctrl-Break).
uint16_t bios_read_key();
bool bios_key_waiting();
// The keyboard buffer emptied as it stands (its head pointer at 0040h:001Ah
// set to its tail at 0040h:001Ch): keys typed ahead are dropped, and the
// keyboard is not read for more first.
void bios_clear_keyboard_buffer();
