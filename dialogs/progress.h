// The progress window: bars of 20 cells, the Esc poll and the rule that
// turns counts into bar values (0..95, 95 a full bar).
#pragma once
#include <cstdint>

void progress_open(const char* title, int16_t bars);
// kind 0: the last bar, 1: the first bar, 2: start the first bar's row
// with label. selmask always passes kind 0 (its only bar).
void progress_update(int16_t kind, int16_t value, const char* label);
// selmask ignores text (it shows its own finishing words).
void progress_finish(const char* text);
// done * 100 / total, exact for any size of file; total is never 0.
int16_t percent_done(uint64_t done, uint64_t total);
bool poll_escape();
void play_finish_tune();
