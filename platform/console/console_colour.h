// PC attributes as Windows console attributes. The console keeps the PC's
// own bit order (blue, green, red, intensity; the background above), so
// a colour adapter's attribute passes as it is; the monochrome adapter
// (NO_COLOR) keeps only light, bright, reverse and blank.
#pragma once
#include <cstdint>

uint16_t console_attribute(uint8_t pc_attribute, bool monochrome);
