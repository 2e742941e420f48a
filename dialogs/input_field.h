// The labelled one-line input field and the help window F1 opens.
#pragma once
#include <cstdint>

// 1 on Enter (buffer holds the text), -1 on Esc. kind 0: characters 32-126.
int16_t input_field(const char* label, char* buffer, int16_t row, int16_t col,
                    int16_t width, int16_t kind);
void draw_input_field(int16_t row, int16_t col, int16_t width, int16_t attr,
                      const char* text, int16_t cursor);
void show_help();
