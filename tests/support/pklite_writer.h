// A PKLITE writer for tests: packs a plain MZ program the way PKLITE lays
// out a compressed one, for every variant the unpacker reads (versions,
// small and large compression, extra compression, both forms of the
// relocation table). It writes no decompressor: the load image starts with
// zeros that hold only the decompressor's move of its own second part
// ("mov cx, words" and "mov si, from"), which says where the compressed
// data start. Written from the format's description, not from the
// unpacker, so that the two check each other.
//
// The compression is greedy LZ77 (the longest match within 8191 bytes, or
// 255 for a match of two), enough to use every code of both codebooks on
// a fixture made for it; PackStats tells which codes were used.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct PackOptions {
  uint16_t version = 0x10F;  // 1.15
  bool large = true;
  bool extra = false;
  // A separator marker after every this many matches (0: none).
  int separator_every = 0;
};

struct PackStats {
  int literals = 0;
  int separators = 0;
  std::map<int, int> lengths;       // match length -> how many
  std::map<int, int> offset_highs;  // offset >> 8 of matches longer than 2
};

namespace pklite_detail {

inline uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline void set16(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  b[at] = static_cast<uint8_t>(value);
  b[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void add16(std::vector<uint8_t>& b, uint32_t value) {
  b.push_back(static_cast<uint8_t>(value));
  b.push_back(static_cast<uint8_t>(value >> 8));
}

// The codebooks as the bit strings are read, first bit first.
// Small compression: lengths 2 to 9, then "the length is in a byte".
inline const std::vector<std::string>& small_length_codes() {
  static const std::vector<std::string> codes = {"10",   "11",   "000",  "0010", "0011",
                                                 "0100", "0101", "0110", "0111"};
  return codes;
}
// Large compression: lengths 2 to 24 and the byte code, in the order of
// the book: the byte code stands between 12 and 13.
inline const std::vector<std::pair<int, std::string>>& large_length_codes() {
  static const std::vector<std::pair<int, std::string>> codes = {
      {2, "10"},         {3, "11"},         {4, "000"},        {5, "0010"},       {6, "0011"},
      {7, "0100"},       {8, "01010"},      {9, "01011"},      {10, "01100"},     {11, "011010"},
      {12, "011011"},    {0, "011100"},     {13, "0111010"},   {14, "0111011"},   {15, "0111100"},
      {16, "01111010"},  {17, "01111011"},  {18, "01111100"},  {19, "011111010"}, {20, "011111011"},
      {21, "011111100"}, {22, "011111101"}, {23, "011111110"}, {24, "011111111"}};
  return codes;
}
// Offset high bits 0 to 31.
inline const std::vector<std::string>& offset_codes() {
  static const std::vector<std::string> codes = {
      "1",       "0000",    "0001",    "00100",   "00101",   "00110",   "00111",   "010000",
      "010001",  "010010",  "010011",  "010100",  "010101",  "010110",  "0101110", "0101111",
      "0110000", "0110001", "0110010", "0110011", "0110100", "0110101", "0110110", "0110111",
      "0111000", "0111001", "0111010", "0111011", "0111100", "0111101", "0111110", "0111111"};
  return codes;
}

// The stream as the decompressor reads it: a 16-bit word of code bits is
// taken as soon as the one before is used up (and one at the start), and
// bytes are taken where they are needed, so each word's place is kept
// free when the word before it fills.
class StreamWriter {
 public:
  StreamWriter() { open_word(); }
  void bit(int value) {
    if (value) word_ |= static_cast<uint16_t>(1u << used_);
    if (++used_ == 16) {
      set16(out_, word_at_, word_);
      open_word();
    }
  }
  void bits(const std::string& code) {
    for (char c : code) bit(c == '1');
  }
  void byte(uint8_t value) { out_.push_back(value); }
  // Code bits not yet read in the current word, as a literal read next
  // would see them.
  int bits_left() const { return 16 - used_; }
  std::vector<uint8_t> finish() {
    set16(out_, word_at_, word_);
    return out_;
  }

 private:
  void open_word() {
    word_at_ = out_.size();
    out_.push_back(0);
    out_.push_back(0);
    word_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> out_;
  size_t word_at_ = 0;
  uint16_t word_ = 0;
  int used_ = 0;
};

inline void put_length(StreamWriter& s, const PackOptions& options, int length) {
  if (!options.large) {
    if (length <= 9) {
      s.bits(small_length_codes()[static_cast<size_t>(length - 2)]);
    } else {
      s.bits(small_length_codes()[8]);
      s.byte(static_cast<uint8_t>(length - 10));
    }
    return;
  }
  int wanted = length <= 24 ? length : 0;
  for (const auto& [value, code] : large_length_codes())
    if (value == wanted) s.bits(code);
  if (wanted == 0) s.byte(static_cast<uint8_t>(length - 25));
}

inline void put_marker(StreamWriter& s, const PackOptions& options, uint8_t marker) {
  s.bit(1);
  s.bits(options.large ? large_length_codes()[11].second : small_length_codes()[8]);
  s.byte(marker);
}

// The longest match for data[at..]: (length, offset), length 0 for none.
inline std::pair<int, int> longest_match(const std::vector<uint8_t>& data, size_t at,
                                         int max_length) {
  int best = 0, best_offset = 0;
  size_t limit = std::min<size_t>(static_cast<size_t>(max_length), data.size() - at);
  for (size_t offset = 1; offset <= 8191 && offset <= at; ++offset) {
    size_t from = at - offset;
    size_t length = 0;
    while (length < limit && data[from + length] == data[at + length]) ++length;
    if (length == 2 && offset > 255) continue;
    if (static_cast<int>(length) > best) {
      best = static_cast<int>(length);
      best_offset = static_cast<int>(offset);
      if (length == limit) break;
    }
  }
  if (best < 2) return {0, 0};
  return {best, best_offset};
}

}  // namespace pklite_detail

// The compressed stream of image: literals and matches of at most the
// variant's longest length, then the end marker.
inline std::vector<uint8_t> pklite_compress(const std::vector<uint8_t>& image,
                                            const PackOptions& options, PackStats* stats) {
  using namespace pklite_detail;
  StreamWriter s;
  const int max_match = options.large ? 277 : 262;
  int matches = 0;
  for (size_t at = 0; at < image.size();) {
    auto [length, offset] = longest_match(image, at, max_match);
    if (length == 0) {
      s.bit(0);
      uint8_t byte = image[at];
      if (options.extra) byte = static_cast<uint8_t>(byte ^ s.bits_left());
      s.byte(byte);
      ++stats->literals;
      ++at;
      continue;
    }
    s.bit(1);
    put_length(s, options, length);
    if (length != 2) {
      s.bits(offset_codes()[static_cast<size_t>(offset >> 8)]);
      ++stats->offset_highs[offset >> 8];
    }
    s.byte(static_cast<uint8_t>(offset));
    ++stats->lengths[length];
    at += static_cast<size_t>(length);
    if (options.separator_every != 0 && ++matches % options.separator_every == 0) {
      put_marker(s, options, 0xFE);
      ++stats->separators;
    }
  }
  put_marker(s, options, 0xFF);
  return s.finish();
}

// The relocation table of an MZ program (offset, segment pairs) in the
// form the variant uses: the long form with extra compression (groups of
// a count word, each group 0x0FFF paragraphs on from the one before,
// 0xFFFF ending it), the short form otherwise (groups of a count byte and
// a segment word, a zero count ending it). In the long form an entry
// whose segment is not on a step goes as the same address from the step
// below it, so it comes back as another pair naming the same place.
inline std::vector<uint8_t> pklite_relocations(
    const std::vector<std::pair<uint16_t, uint16_t>>& table, bool long_form) {
  using namespace pklite_detail;
  std::vector<uint8_t> out;
  size_t i = 0;
  if (long_form) {
    std::map<uint32_t, std::vector<uint16_t>> steps;  // step -> offsets from it
    for (const auto& [offset, segment] : table) {
      uint32_t address = segment * 16u + offset;
      if (segment % 0x0FFF == 0)
        steps[segment / 0x0FFF].push_back(offset);
      else
        steps[address / 0xFFF0].push_back(static_cast<uint16_t>(address % 0xFFF0));
    }
    uint32_t last = steps.empty() ? 0 : steps.rbegin()->first;
    for (uint32_t step = 0; step <= last && !steps.empty(); ++step) {
      const std::vector<uint16_t>& offsets = steps[step];
      add16(out, static_cast<uint32_t>(offsets.size()));
      for (uint16_t offset : offsets) add16(out, offset);
    }
    add16(out, 0xFFFF);
    return out;
  }
  while (i < table.size()) {
    size_t end = i;
    while (end < table.size() && end - i < 255 && table[end].second == table[i].second) ++end;
    out.push_back(static_cast<uint8_t>(end - i));
    add16(out, table[i].second);
    for (; i < end; ++i) add16(out, table[i].first);
  }
  out.push_back(0);
  return out;
}

// The decompressor area at the start of the packed load image: the move
// of 0x21 words from offset 0x40 ends at 0x82, so the data start at 0x90.
constexpr size_t pklite_move_count_at = 0x36, pklite_move_from_at = 0x3C;
constexpr uint16_t pklite_moved_words = 0x21, pklite_moved_from = 0x140;
constexpr size_t pklite_data_at = 0x90;

// Packs the MZ program exe. The packed header is PKLITE's: one relocation
// (the decompressor's), entry FFF0:0100, the version word at 0x1C, a
// text, then the original header from its byte 2 up to 0x2C. What follows
// the program in exe (an overlay) follows the packed program. A stream
// given (one PKLITE would never make) takes the place of the program's
// compressed image.
inline std::vector<uint8_t> pklite_pack(const std::vector<uint8_t>& exe, const PackOptions& options,
                                        PackStats* stats,
                                        const std::vector<uint8_t>* given_stream = nullptr) {
  using namespace pklite_detail;
  size_t header = static_cast<size_t>(get16(exe, 8)) * 16;
  size_t total = (get16(exe, 4) - 1u) * 512u + (get16(exe, 2) == 0 ? 512u : get16(exe, 2));
  std::vector<uint8_t> image(exe.begin() + static_cast<long>(header),
                             exe.begin() + static_cast<long>(total));
  std::vector<std::pair<uint16_t, uint16_t>> table;
  for (size_t k = 0; k < get16(exe, 6); ++k) {
    size_t at = get16(exe, 0x18) + 4 * k;
    table.emplace_back(get16(exe, at), get16(exe, at + 2));
  }

  const std::string text = "PKLITE-FORMAT TEST FILE";
  std::vector<uint8_t> out(0x1E);
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
  size_t table_at = out.size();
  add16(out, 0);  // the one relocation: offset 0, segment 0
  add16(out, 0);
  for (size_t k = 2; k < 0x2C; ++k) out.push_back(k < exe.size() ? exe[k] : 0);
  while (out.size() % 16 != 0) out.push_back(0);
  size_t packed_header = out.size();

  std::vector<uint8_t> entry(pklite_data_at);
  entry[pklite_move_count_at] = 0xB9;
  set16(entry, pklite_move_count_at + 1, pklite_moved_words);
  entry[pklite_move_from_at] = 0xBE;
  set16(entry, pklite_move_from_at + 1, pklite_moved_from);
  out.insert(out.end(), entry.begin(), entry.end());
  std::vector<uint8_t> stream =
      given_stream != nullptr ? *given_stream : pklite_compress(image, options, stats);
  out.insert(out.end(), stream.begin(), stream.end());
  std::vector<uint8_t> relocations = pklite_relocations(table, options.extra);
  out.insert(out.end(), relocations.begin(), relocations.end());
  // The footer: the original SS, SP, CS, IP.
  add16(out, get16(exe, 0x0E));
  add16(out, get16(exe, 0x10));
  add16(out, get16(exe, 0x16));
  add16(out, get16(exe, 0x14));
  const size_t packed_total = out.size();

  // The original's overlay, after the packed program as it stood.
  out.insert(out.end(), exe.begin() + static_cast<long>(total), exe.end());
  out[0] = 'M';
  out[1] = 'Z';
  set16(out, 2, packed_total % 512);
  set16(out, 4, (packed_total + 511) / 512);
  set16(out, 6, 1);
  set16(out, 8, packed_header / 16);
  set16(out, 0x0A, 0x0100);  // minimum memory, paragraphs
  set16(out, 0x0C, 0xFFFF);
  set16(out, 0x0E, 0);  // SS:SP
  set16(out, 0x10, 0x0100);
  set16(out, 0x14, 0x0100);  // CS:IP FFF0:0100
  set16(out, 0x16, 0xFFF0);
  set16(out, 0x18, table_at);
  set16(out, 0x1C,
        static_cast<uint32_t>(options.version | (options.extra ? 0x1000 : 0) |
                              (options.large ? 0x2000 : 0)));
  return out;
}

}  // namespace test_support
