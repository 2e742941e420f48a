// The message box (mode 0 yes/no question, 1 information, 2 the last
// message before the program ends) and selmask's quit confirmation.
#pragma once
#include <cstdint>

int16_t message_box(int16_t mode, const char* text, int16_t centred);
void confirm_quit();
