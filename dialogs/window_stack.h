// Exploding windows: each dialog window grows out of its centre when it
// opens and shrinks back when it closes; a stack remembers the frames.
#pragma once
#include <cstdint>

struct ExplodedWindow {
  ExplodedWindow* below;
  uint8_t frame_count;
};

int open_exploding_window(int16_t top, int16_t left, int16_t bottom, int16_t right,
                          int16_t style, int16_t border_attr, int16_t interior_attr);
int close_exploding_window();  // 0, or 4 when the stack is empty
void add_window_shadow();
// Code 0 returns; 1 prints the kit's last-error text, 3 "Memory
// allocation error", then the program ends with the code as status.
void fatal_exit(int16_t code);

// Tests: the depth of the stack and the frame count of its top record.
int exploding_depth();
int exploding_top_frames();
