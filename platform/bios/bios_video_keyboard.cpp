// The BIOS video and keyboard services.
#include "backend.h"
#include "bios.h"
#include "keyboard.h"
#include "keyboard_input.h"
#include "machine.h"
#include "screen.h"

int bios_video_mode() { return machine::backend().video_mode(); }

void bios_write_char(int ch) {
  ScreenBuffer& screen = machine::screen();
  int row = screen.cursor_row, col = screen.cursor_col;
  if (row < 0 || row >= screen.rows() || col < 0 || col >= ScreenBuffer::columns) return;
  screen.put(row, col, static_cast<uint8_t>(ch), screen.attr_at(row, col));
}

void bios_write_video_memory(int offset, const uint8_t* data, int count) {
  machine::screen().write_bytes(offset, data, count);
}

uint8_t bios_keyboard_flags() { return machine::keyboard_flags(); }
void bios_set_keyboard_flags(uint8_t flags) { machine::set_keyboard_flags(flags); }

uint16_t bios_read_key() { return keyboard_input::take(); }
bool bios_key_waiting() { return keyboard_input::poll(false); }
void bios_clear_keyboard_buffer() { machine::keyboard().clear(); }
