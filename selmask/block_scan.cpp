// The block scan. A file may be dense with runs, so rather than skipping
// from one rare byte to the next, the scan looks at 64 positions a step:
// one bit mask says where a 'T' stands, one where an 'X' does, and
// together they give every position where "TXT" starts. The bits set are
// then taken in order by the detector's rules. The masks come from the
// machine's vector compares where there are some (SSE2 on x86-64) and
// from a word-at-a-time loop anywhere else; both give the same bits.
#include "block_scan.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int step = 64;             // positions looked at per step
constexpr int step_bytes = step + 2;  // bytes a step reads

// Bit k of the result: "TXT" starts at byte k of the 8 at p (which reads
// p[0] to p[9]). The three words from p, p + 1 and p + 2 are compared with
// "T", "X" and "T" in every byte, so a byte of their differences is zero
// exactly where a run starts.
uint64_t word_at(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  // Byte k is bits 8k to 8k + 7, whatever the machine's byte order.
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

uint64_t runs_in_word(const uint8_t* p) {
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t differ = (word_at(p) ^ ones * 'T') | (word_at(p + 1) ^ ones * 'X') |
                    (word_at(p + 2) ^ ones * 'T');
  // High bit set in exactly the zero bytes (no carry crosses a byte).
  uint64_t zero_high = ~(((differ & low7) + low7) | differ) & ~low7;
  // The eight high bits side by side: byte k's lands on bit 56 + k.
  return ((zero_high >> 7) * 0x0102040810204080ull) >> 56;
}

// Bit k: "TXT" starts at p + k, for k from 0 to 63 (reads p[0] to p[65]).
uint64_t runs_portable(const uint8_t* p) {
  uint64_t runs = 0;
#pragma GCC unroll 8
  for (int k = 0; k < step / 8; ++k) runs |= runs_in_word(p + 8 * k) << (8 * k);
  return runs;
}

#if defined(__SSE2__)
uint64_t runs_sse2(const uint8_t* p) {
  const __m128i t = _mm_set1_epi8('T');
  const __m128i x = _mm_set1_epi8('X');
  uint64_t runs = 0;
#pragma GCC unroll 4
  for (int k = 0; k < step / 16; ++k) {
    const uint8_t* at = p + 16 * k;
    __m128i is_t = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), t);
    __m128i is_x = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)), x);
    __m128i then_t = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2)), t);
    __m128i starts = _mm_and_si128(_mm_and_si128(is_t, is_x), then_t);
    runs |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(starts))) << (16 * k);
  }
  return runs;
}
#define runs_fast runs_sse2
#else
#define runs_fast runs_portable
#endif

// Two runs overlap only when they start two apart (T X T X T), so the
// runs that overlap form chains two apart, and those at even and at odd
// positions never meet. Left to right, a chain's first run is taken, the
// second dropped, the third taken again (the dropped one blocks nothing):
// the runs taken are those a multiple of four from their chain's start.
// Worked out for all chains at once, without a branch: bridging each gap
// of a chain makes it one row of set bits, and adding its start bit to
// that row clears exactly the row.
uint64_t without_overlaps(uint64_t runs) {
  const uint64_t every_fourth = 0x1111111111111111ull;
  uint64_t taken = 0;
  for (int parity = 0; parity < 2; ++parity) {
    uint64_t chains = runs & (0x5555555555555555ull << parity);
    uint64_t starts = chains & ~(chains << 2);
    uint64_t rows = chains | (chains & (chains >> 2)) << 1;
    for (int phase = parity; phase < 4; phase += 2) {
      uint64_t phase_bits = every_fourth << phase;
      uint64_t rows_from_phase = rows & ~(rows + (starts & phase_bits));
      taken |= rows_from_phase & chains & phase_bits;
    }
  }
  return taken;
}

// A block too short for one step, byte by byte.
int scan_short(uint8_t* block, int length, const char* mask, bool* replaced) {
  int free_from = 0;
  for (int at = 0; at + 2 < length; ++at) {
    if (block[at] == 'T' && block[at + 1] == 'X' && block[at + 2] == 'T') {
      std::memcpy(block + at, mask, 3);
      *replaced = true;
      free_from = at + 3;
      at += 2;
    }
  }
  return free_from;
}

// Overwrites the runs of one step (at least one), lowest first.
void put_masks(uint8_t* at, uint64_t runs, const char* mask) {
  uint8_t bytes[3];  // a copy: the stores into the block cannot change it
  std::memcpy(bytes, mask, 3);
  do {
    std::memcpy(at + std::countr_zero(runs), bytes, 3);
    runs &= runs - 1;
  } while (runs != 0);
}

// Replaces the runs of a block of at least step_bytes; returns the first
// byte after the last run replaced, as far as it matters at the block's
// end (0 when the last two bytes are not in one). The steps cover every
// position where a run may start (up to length - 3); the last one starts
// step_bytes before the end, over positions the one before looked at.
template <uint64_t (*runs_at)(const uint8_t*)>
int scan_steps(uint8_t* block, int length, const char* mask, bool* replaced) {
  const int last = length - step_bytes;
  uint64_t taken = 0;  // the runs the step before replaced
  uint64_t any = 0;
  int looked_to = 0;   // first position no step has looked at
  for (int base = 0;; base += step) {
    if (base > last) base = last;
    // Each mask is found in the bytes as read. No run is taken among the
    // positions looked at already, nor among the bytes of one replaced
    // at the end of the step before: a run at its bit 62 ends on this
    // step's first position, one at bit 63 on the second.
    uint64_t runs = runs_at(block + base);
    int seen = looked_to - base;
    runs &= ~0ull << seen;
    runs &= ~(((taken >> 62) | (taken >> 63)) << seen);
    looked_to = base + step;
    // A run two after another is dropped, unless the other was dropped
    // itself: that takes three in a row, which only the full rule sorts.
    uint64_t after_run = runs & (runs << 2);
    if ((after_run & (after_run << 2)) != 0) {
      runs = without_overlaps(runs);
    } else {
      runs &= ~after_run;
    }
    taken = runs;
    if (runs != 0) put_masks(block + base, runs, mask);
    any |= runs;
    if (base == last) break;
  }
  if (any != 0) *replaced = true;
  // The last step's bit 63 is the run at length - 3, bit 62 at length - 4.
  if ((taken >> 63) != 0) return length;
  if ((taken >> 62) != 0) return length - 1;
  return 0;
}

template <uint64_t (*runs_at)(const uint8_t*)>
DetectorState scan(uint8_t* block, int16_t length, const char* mask, int* run_start,
                   bool* replaced) {
  int free_from = length >= step_bytes ? scan_steps<runs_at>(block, length, mask, replaced)
                                       : scan_short(block, length, mask, replaced);
  // A run the block leaves open: its 'T', or 'T' 'X', at the very end.
  if (length >= 1 && block[length - 1] == 'T' && length - 1 >= free_from) {
    *run_start = length - 1;
    return SawT;
  }
  if (length >= 2 && block[length - 2] == 'T' && block[length - 1] == 'X' &&
      length - 2 >= free_from) {
    *run_start = length - 2;
    return SawTX;
  }
  return Idle;
}

}  // namespace

DetectorState scan_block(uint8_t* block, int16_t length, const char* mask, int* run_start,
                         bool* replaced) {
  return scan<runs_fast>(block, length, mask, run_start, replaced);
}

DetectorState scan_block_portable(uint8_t* block, int16_t length, const char* mask,
                                  int* run_start, bool* replaced) {
  return scan<runs_portable>(block, length, mask, run_start, replaced);
}
