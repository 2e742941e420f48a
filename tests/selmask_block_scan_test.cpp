// The block scan against the detector run byte by byte: the scan the
// machine uses and the portable one must leave the same bytes, report the
// same state at the block's end (with the same run start) and the same
// "replaced", on blocks dense with runs, with runs across the scan's
// steps and at the block's end, and with masks that look like runs.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block_scan.h"

namespace {

// The detector as a table of states, one byte at a time.
DetectorState detect_bytewise(uint8_t* block, int length, const char* mask, int* run_start,
                              bool* replaced) {
  DetectorState state = Idle;
  int start = 0;
  for (int i = 0; i < length; ++i) {
    uint8_t byte = block[i];
    if (state == Idle) {
      if (byte == 'T') start = i, state = SawT;
    } else if (state == SawT) {
      if (byte == 'T') {
        start = i;
      } else {
        state = byte == 'X' ? SawTX : Idle;
      }
    } else {
      if (byte == 'T') {
        std::memcpy(block + start, mask, 3);
        *replaced = true;
      }
      state = Idle;
    }
  }
  if (state != Idle) *run_start = start;
  return state;
}

struct Outcome {
  std::string bytes;
  DetectorState state;
  int run_start;  // -1 unless the state is SawT or SawTX
  bool replaced;
  bool operator==(const Outcome&) const = default;
};

Outcome run_scan(ScanKind kind, const std::string& block, const char* mask) {
  std::vector<uint8_t> bytes(block.begin(), block.end());
  bytes.push_back(0);  // data() of an empty block is still a pointer
  int run_start = -1;
  bool replaced = false;
  DetectorState state = scan_block_as(kind, bytes.data(), static_cast<int16_t>(block.size()), mask,
                                      &run_start, &replaced);
  return {std::string(bytes.begin(), bytes.end() - 1), state, state == Idle ? -1 : run_start,
          replaced};
}

Outcome run_bytewise(const std::string& block, const char* mask) {
  std::vector<uint8_t> bytes(block.begin(), block.end());
  int run_start = -1;
  bool replaced = false;
  DetectorState state =
      detect_bytewise(bytes.data(), static_cast<int>(block.size()), mask, &run_start, &replaced);
  return {std::string(bytes.begin(), bytes.end()), state, state == Idle ? -1 : run_start, replaced};
}

// Every kind of scan the machine has, and the one it uses, agree with the
// byte-by-byte detector on block.
::testing::AssertionResult scans_agree(const std::string& block, const char* mask) {
  const Outcome expected = run_bytewise(block, mask);
  struct Kind {
    ScanKind kind;
    const char* name;
  };
  const Kind kinds[] = {{scan_avx2, "AVX2"}, {scan_sse2, "SSE2"}, {scan_portable, "portable"}};
  for (const Kind& k : kinds) {
    if (!scan_kind_available(k.kind)) continue;
    Outcome got = run_scan(k.kind, block, mask);
    if (got == expected) continue;
    size_t at = 0;
    while (at < got.bytes.size() && got.bytes[at] == expected.bytes[at]) ++at;
    return ::testing::AssertionFailure()
           << "the " << k.name << " scan differs on a block of " << block.size()
           << " bytes: first byte at " << at << ", state " << got.state << " (want "
           << expected.state << "), run start " << got.run_start << " (want "
           << expected.run_start << "), replaced " << got.replaced;
  }
  // The scan the pass uses is one of those.
  std::vector<uint8_t> bytes(block.begin(), block.end());
  bytes.push_back(0);
  int run_start = -1;
  bool replaced = false;
  DetectorState state =
      scan_block(bytes.data(), static_cast<int16_t>(block.size()), mask, &run_start, &replaced);
  if (std::string(bytes.begin(), bytes.end() - 1) != expected.bytes || state != expected.state ||
      replaced != expected.replaced)
    return ::testing::AssertionFailure() << "scan_block differs on a block of " << block.size();
  return ::testing::AssertionSuccess();
}

TEST(BlockScan, ThePortableScanIsAlwaysThere) {
  EXPECT_TRUE(scan_kind_available(scan_portable));
#if defined(__x86_64__)
  EXPECT_TRUE(scan_kind_available(scan_sse2));
#endif
}

const char* const masks[] = {"DOC", "TXT", "XTX", "T\0\0", "XXT", "TTT"};

std::string repeated(const std::string& unit, size_t length) {
  std::string out;
  while (out.size() < length) out += unit;
  return out.substr(0, length);
}

TEST(BlockScan, AgreesWithTheDetectorOnRepeatingBlocks) {
  // Runs of one byte, chains of overlapping runs, near misses, and runs
  // packed as closely as they come, each at every length the steps treat
  // apart: none, less than a step, one step and its look-ahead, the
  // lengths between steps, a full block.
  const char* const units[] = {"T",    "X",     "TX",     "TXT",   "TTXT",  "TXXT",
                               "TXTX", "TXTXTa", "TXTaTXT", "XTXT",  "TTXXTT", "aTX"};
  const int lengths[] = {0,   1,   2,   3,   4,   5,   63,  64,   65,   66,  67,
                         68,  127, 128, 129, 130, 131, 132, 1000, 2046, 2047, 2048};
  for (const char* unit : units)
    for (int length : lengths)
      for (const char* mask : masks) {
        SCOPED_TRACE(std::string("unit ") + unit + ", length " + std::to_string(length));
        EXPECT_TRUE(scans_agree(repeated(unit, static_cast<size_t>(length)), mask));
      }
}

TEST(BlockScan, AgreesWithTheDetectorOnEveryShortPatternAtTheStepEnds) {
  // Every pattern of 7 bytes over 'T', 'X' and another byte, put where a
  // run crosses the 16-, 32- and 64-byte steps, the start of the last
  // step (which overlaps the one before) and the block's end.
  const int places[] = {0, 13, 14, 15, 29, 30, 31, 60, 61, 62, 63, 64, 1918, 1980, 1982, 2041};
  const char alphabet[] = {'T', 'X', 'a'};
  std::string background = repeated("abcdefgh", 2048);
  for (int pattern = 0; pattern < 3 * 3 * 3 * 3 * 3 * 3 * 3; ++pattern) {
    std::string text;
    for (int k = 0, rest = pattern; k < 7; ++k, rest /= 3) text += alphabet[rest % 3];
    for (int place : places) {
      std::string block = background;
      block.replace(static_cast<size_t>(place), 7, text);
      ASSERT_TRUE(scans_agree(block, "DOC")) << "pattern " << text << " at " << place;
    }
    // The same as the end of a shorter, last block.
    std::string last = background.substr(0, 200);
    last.replace(193, 7, text);
    ASSERT_TRUE(scans_agree(last, "TXT")) << "pattern " << text << " ending a block of 200";
  }
}

TEST(BlockScan, AgreesWithTheDetectorAtTheEndOfBlocksOfEveryLength) {
  // The last step starts anywhere from 0 to 63 positions into the one
  // before it; a run that step took may end on the block's last bytes.
  // Every pattern of 5 bytes over 'T', 'X' and another byte ends blocks
  // of each length from one step to two, with masks that end in 'T'.
  const char alphabet[] = {'T', 'X', 'a'};
  const char* const end_masks[] = {"DOC", "XXT", "TXT", "TTT"};
  for (int pattern = 0; pattern < 3 * 3 * 3 * 3 * 3; ++pattern) {
    std::string text;
    for (int k = 0, rest = pattern; k < 5; ++k, rest /= 3) text += alphabet[rest % 3];
    for (size_t length = 66; length <= 131; ++length) {
      std::string block = repeated("abcdefgh", length);
      block.replace(length - 5, 5, text);
      for (const char* mask : end_masks)
        ASSERT_TRUE(scans_agree(block, mask))
            << "pattern " << text << " ending a block of " << length << ", mask " << mask;
    }
  }
}

TEST(BlockScan, AgreesWithTheDetectorOnDenseRandomBlocks) {
  // Blocks over 'T', 'X' and one other byte (runs in every step, chains of
  // overlapping runs of any length), and random bytes with "TXT" written
  // over random places until about a quarter of them are in a run.
  const uint32_t seed = 1222;
  std::mt19937 random(seed);
  const char alphabet[] = {'T', 'X', 'a'};
  for (int iteration = 0; iteration < 3000; ++iteration) {
    int length = iteration % 3 == 0 ? 2048 : static_cast<int>(random() % 2049);
    std::string block(static_cast<size_t>(length), 'a');
    if (iteration % 2 == 0) {
      for (auto& byte : block) byte = alphabet[random() % 3];
    } else {
      for (auto& byte : block) byte = static_cast<char>(random());
      for (int placed = 0; length > 3 && 12 * placed < length; ++placed)
        block.replace(random() % static_cast<size_t>(length - 2), 3, "TXT");
    }
    const char* mask = masks[random() % std::size(masks)];
    ASSERT_TRUE(scans_agree(block, mask)) << "seed " << seed << " iteration " << iteration;
  }
}

}  // namespace
