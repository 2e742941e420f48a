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

// The ways of finding runs, for tests and benchmarks: the machine's vector
// compares of 32 bytes (AVX2, on x86 machines that have it) or of 16
// (SSE2, every x86-64), and the word-at-a-time loop that works anywhere,
// the reference the others are held to. scan_block takes the first of
// them the machine has.
enum ScanKind { scan_avx2, scan_sse2, scan_portable };
bool scan_kind_available(ScanKind kind);
// scan_block by the given kind (the portable one where it is missing).
DetectorState scan_block_as(ScanKind kind, uint8_t* block, int16_t length, const char* mask,
                            int* run_start, bool* replaced);
