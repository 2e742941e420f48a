// Terminal input turned into PC keyboard codes. Pure: it knows the curses
// key numbers but never talks to a terminal, so tables of input can be fed
// to it directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One unit of input as curses hands it out: a character (Unicode), or a
// key that curses decoded from an escape sequence (KEY_LEFT, KEY_F(1)...).
struct TerminalInput {
  bool is_key_code = false;
  uint32_t value = 0;
};

// Turns a burst of input (everything that was waiting, read without a
// pause) into BIOS key codes, appended to keys. ESC followed by a letter
// in the same burst is Alt+letter; an ESC anywhere else is the Esc key.
// curses holds a lone ESC back for its escape delay, so a key typed after
// that delay lands in a later burst. Input no PC key gives is dropped.
void decode_terminal_input(const std::vector<TerminalInput>& burst, std::vector<uint16_t>& keys);

// Whether the units from burst[start] (an ESC) to the burst's end may be
// the start of a longer escape sequence: the ESC alone, ESC O, or ESC [
// followed by parameter and intermediate bytes only.
bool escape_sequence_open(const std::vector<TerminalInput>& burst, size_t start);
