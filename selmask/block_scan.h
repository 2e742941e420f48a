// The detector of the mask patch over one block: every "TXT" in it is
// overwritten with the mask, many bytes looked at per step.
#pragma once
#include <cstdint>

enum DetectorState { Idle, SawT, SawTX };

// Scans one block from its first byte with the detector idle. Runs are
// taken left to right without overlap, in the bytes as read; mask bytes
// written are not looked at again. Sets *replaced when a run is
// overwritten. Returns the detector's state after the last byte: SawT or
// SawTX when the block ends in a run's 'T' or 'T' 'X' (not part of a run
// replaced), with *run_start at that 'T'.
DetectorState scan_block(uint8_t* block, int16_t length, const char* mask, int* run_start,
                         bool* replaced);

// The same with the portable search for runs, whatever the machine has:
// the reference that the machine's own search is held to.
DetectorState scan_block_portable(uint8_t* block, int16_t length, const char* mask,
                                  int* run_start, bool* replaced);
