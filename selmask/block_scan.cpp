// The block scan. A file may be dense with runs, so rather than skipping
// from one rare byte to the next, the scan looks at 64 positions a step:
// the bytes from each position on are compared with "T", "X" and "T" all
// at once, which gives a bit mask of every position where a run starts,
// and the bits set are then taken by the detector's rules. The compares
// are the machine's vector ones where it has them (SSE2 on x86-64, AVX2
// where the processor offers it) and a word-at-a-time loop anywhere else,
// which is the reference: every kind gives the same bits.
#include "block_scan.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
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
#endif

// Two runs overlap only when they start two apart (T X T X T), so the
// runs that overlap form chains two apart, and those at even and at odd
// positions never meet. Left to right, a chain's first run is taken, the
// second dropped, the third taken again (the dropped one blocks nothing):
// the runs taken are those a multiple of four from their chain's start.
// Worked out for all chains at once, without a branch: bridging each gap
// of a chain makes it one row of set bits, and adding its start bit to
// that row clears exactly the row; so for the chains that start at one
// position modulo four (a phase), the rows that clear are theirs, and
// their runs in that phase are the ones taken.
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

// The runs a step takes of those it found: none among the positions the
// step before looked at (the first seen of this step's), none among the
// bytes of a run the step before took at its end (its bit 62 ends on the
// position after it, its bit 63 on the two after), and of runs that
// overlap, those the detector takes.
[[gnu::always_inline]] inline uint64_t runs_to_take(uint64_t runs, int seen,
                                                    uint64_t taken_before) {
  runs &= ~0ull << seen;
  runs &= ~(((taken_before >> 62) | (taken_before >> 63)) << seen);
  // A run two after another is dropped, unless the other was dropped
  // itself: that takes three in a row, which only the full rule sorts.
  uint64_t after_run = runs & (runs << 2);
  if ((after_run & (after_run << 2)) != 0) return without_overlaps(runs);
  return runs & ~after_run;
}

// The first byte after the last of the runs a step at base took.
int end_of_runs(int base, uint64_t taken) { return base + 66 - std::countl_zero(taken); }

// Replaces the runs of a block of at least step_bytes, each step's runs
// found by runs_at and written one by one; returns the first byte after
// the last run replaced (0 when none was). The steps
// cover every position where a run may start (up to length - 3); the last
// one starts step_bytes before the end, over positions the one before
// looked at. Each step's runs are found in the bytes as read: those
// replaced so far all end before the first position it may take.
template <uint64_t (*runs_at)(const uint8_t*)>
int scan_steps(uint8_t* block, int length, const char* mask, bool* replaced) {
  const int last = length - step_bytes;
  uint64_t taken = 0;  // the runs the step before replaced
  int free_from = 0;   // first byte after the last run replaced
  int looked_to = 0;   // first position no step has looked at
  for (int base = 0;; base += step) {
    if (base > last) base = last;
    taken = runs_to_take(runs_at(block + base), looked_to - base, taken);
    looked_to = base + step;
    if (taken != 0) {
      put_masks(block + base, taken, mask);
      free_from = end_of_runs(base, taken);
    }
    if (base == last) break;
  }
  if (free_from != 0) *replaced = true;
  return free_from;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// With AVX2 (looked for when the program runs) a step is two halves of 32
// bytes, and the work stays in vectors of one byte per position: the
// compares give the run starts, the rule for overlapping runs is applied
// to them by moving the vectors two bytes along, and the mask is blended
// into the bytes under the starts and the starts moved one and two bytes
// along. It is the same work however many runs a step holds, with no
// branch that depends on where they lie; only a step with a chain of three
// or more overlapping runs (T X T X T X T) takes the full rule on bits.
#define HAVE_AVX2_SCAN 1

#define AVX2_FUNCTION __attribute__((target("avx2"), always_inline)) inline

// The 64 bytes of prev and cur moved n bytes up: byte k of the result is
// cur's byte k - n, or for k < n prev's byte 32 - n + k.
template <int n>
AVX2_FUNCTION __m256i moved_up(__m256i cur, __m256i prev) {
  return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - n);
}

// All ones in the bytes at at (reads at[0] to at[33]) where "TXT" starts.
AVX2_FUNCTION __m256i starts_at(const uint8_t* at, __m256i* bytes) {
  *bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i is_t = _mm256_cmpeq_epi8(*bytes, _mm256_set1_epi8('T'));
  __m256i is_x = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)),
                                   _mm256_set1_epi8('X'));
  __m256i then_t = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2)),
                                     _mm256_set1_epi8('T'));
  return _mm256_and_si256(_mm256_and_si256(is_t, is_x), then_t);
}

AVX2_FUNCTION uint64_t bits_of(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// All ones in byte k of the 32 where bit k of bits is set.
AVX2_FUNCTION __m256i bytes_of(uint32_t bits) {
  const __m256i which_byte = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                              2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i which_bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
  __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), which_byte);
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, which_bit), which_bit);
}

// The mask's three bytes, each in every byte of a vector.
struct MaskVectors {
  __m256i first, second, third;
};

// The mask over 32 bytes: its first byte where a run taken starts, its
// second and third one and two bytes after (taken_before: the runs taken
// in the 32 positions before, whose last bytes may lie here).
AVX2_FUNCTION __m256i with_masks(__m256i bytes, __m256i taken, __m256i taken_before,
                                 const MaskVectors& mask) {
  bytes = _mm256_blendv_epi8(bytes, mask.first, taken);
  bytes = _mm256_blendv_epi8(bytes, mask.second, moved_up<1>(taken, taken_before));
  return _mm256_blendv_epi8(bytes, mask.third, moved_up<2>(taken, taken_before));
}

// What a step hands to the next: the runs it took in its last 32
// positions, as bytes and as bits (bit 0 for position 62, bit 1 for 63),
// and every run taken so far.
struct StepCarry {
  __m256i taken_high;
  uint64_t taken_last_two;
  __m256i any;
};

// One step of 64 positions at at (reads at[0] to at[65], writes at[0] to
// at[63]). Returns the runs taken, bit k for position k.
AVX2_FUNCTION uint64_t scan_step_avx2(uint8_t* at, const MaskVectors& mask, StepCarry* carry) {
  __m256i low_bytes, high_bytes;
  __m256i low = starts_at(at, &low_bytes);
  __m256i high = starts_at(at + 32, &high_bytes);
  uint64_t starts = bits_of(low, high);
  if (starts == 0 && carry->taken_last_two == 0) {
    carry->taken_high = _mm256_setzero_si256();
    return 0;
  }
  // A run is taken unless it overlaps the one two before and that one was
  // taken. Where no run overlaps two others, the one before was taken
  // whenever it was found (in the first two positions: whenever the step
  // before took it), so the runs' vectors moved two bytes along tell it;
  // a chain of three and more (T X T X T X T) takes the full rule on bits.
  // Each step's runs depend on the step before's only at the first two
  // positions, so the steps do not wait for each other.
  uint64_t after_run = starts & (starts << 2);
  uint64_t chains = (after_run & (after_run << 2)) | ((after_run >> 2) & carry->taken_last_two);
  __m256i taken_low, taken_high;
  if (chains == 0) {
    taken_low = _mm256_andnot_si256(moved_up<2>(low, carry->taken_high), low);
    taken_high = _mm256_andnot_si256(moved_up<2>(high, low), high);
    carry->taken_last_two = (starts >> 62) & ~(starts >> 60);
  } else {
    uint64_t taken = runs_to_take(starts, 0, carry->taken_last_two << 62);
    taken_low = bytes_of(static_cast<uint32_t>(taken));
    taken_high = bytes_of(static_cast<uint32_t>(taken >> 32));
    carry->taken_last_two = taken >> 62;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                      with_masks(low_bytes, taken_low, carry->taken_high, mask));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32),
                      with_masks(high_bytes, taken_high, taken_low, mask));
  carry->any = _mm256_or_si256(carry->any, _mm256_or_si256(taken_low, taken_high));
  carry->taken_high = taken_high;
  return bits_of(taken_low, taken_high);
}

// The block scan with AVX2 on a block of any length. Steps run in place
// while they read nothing past the block and leave at least its last five
// bytes; those last ones (5 to 69 bytes) are scanned in a copy followed by
// zeros, which start no run. Returns the first byte after the last run
// replaced among those, or 0.
__attribute__((target("avx2"))) int scan_steps_avx2(uint8_t* block, int length, const char* mask,
                                                    bool* replaced) {
  const MaskVectors vectors = {_mm256_set1_epi8(mask[0]), _mm256_set1_epi8(mask[1]),
                               _mm256_set1_epi8(mask[2])};
  StepCarry carry = {_mm256_setzero_si256(), 0, _mm256_setzero_si256()};
  int base = 0;
  for (; base + step_bytes + 4 <= length; base += step) scan_step_avx2(block + base, vectors, &carry);

  const int rest = length - base;
  alignas(32) uint8_t last[2 * step + 2] = {};
  std::memcpy(last, block + base, static_cast<size_t>(rest));
  uint64_t taken[2] = {0, 0};
  for (int k = 0; k * step < rest; ++k)
    taken[k] = scan_step_avx2(last + k * step, vectors, &carry);
  std::memcpy(block + base, last, static_cast<size_t>(rest));

  if (!_mm256_testz_si256(carry.any, carry.any)) *replaced = true;
  int free_from = 0;
  for (int k = 1; k >= 0; --k)
    if (taken[k] != 0) {
      free_from = end_of_runs(base + k * step, taken[k]);
      break;
    }
  return free_from;
}

bool machine_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

using StepsScan = int (*)(uint8_t* block, int length, const char* mask, bool* replaced);

// The steps scan of a kind, or null where the machine has none of it.
StepsScan steps_of(ScanKind kind) {
  switch (kind) {
    case scan_avx2:
#if defined(HAVE_AVX2_SCAN)
      return machine_has_avx2() ? scan_steps_avx2 : nullptr;
#else
      return nullptr;
#endif
    case scan_sse2:
#if defined(__SSE2__)
      return scan_steps<runs_sse2>;
#else
      return nullptr;
#endif
    case scan_portable:
      return scan_steps<runs_portable>;
  }
  return nullptr;
}

DetectorState scan(StepsScan steps, uint8_t* block, int16_t length, const char* mask,
                   int* run_start, bool* replaced) {
  int free_from = length >= step_bytes ? steps(block, length, mask, replaced)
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

// The best kind the machine has, found once.
StepsScan best_steps() {
  static const StepsScan best = [] {
    const ScanKind best_first[] = {scan_avx2, scan_sse2, scan_portable};
    for (ScanKind kind : best_first)
      if (StepsScan steps = steps_of(kind)) return steps;
    return steps_of(scan_portable);
  }();
  return best;
}

}  // namespace

DetectorState scan_block(uint8_t* block, int16_t length, const char* mask, int* run_start,
                         bool* replaced) {
  return scan(best_steps(), block, length, mask, run_start, replaced);
}

bool scan_kind_available(ScanKind kind) { return steps_of(kind) != nullptr; }

DetectorState scan_block_as(ScanKind kind, uint8_t* block, int16_t length, const char* mask,
                            int* run_start, bool* replaced) {
  StepsScan steps = steps_of(kind);
  return scan(steps != nullptr ? steps : steps_of(scan_portable), block, length, mask, run_start,
              replaced);
}
