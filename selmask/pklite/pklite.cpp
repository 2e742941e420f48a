// The PKLITE unpacker. A packed program is an MZ program whose load image
// is PKLITE's decompressor followed by the compressed load image of the
// original, its compressed relocation table and a short footer; the
// original header (less "MZ") is kept in the packed header, after the
// packed program's own relocation table. The original's overlay, if it
// had one, follows the packed program as it stood.
//
// The compressed image is LZ77 with two fixed prefix codebooks: match
// lengths (one book for small, one for large compression) and the high
// bits of match offsets. Code bits come from 16-bit little-endian words,
// lowest bit first; the next word is taken from the stream as soon as the
// last bit of a word is used, so the bytes of literals and offsets lie
// between the words where the decompressor met them.
#include "pklite.h"

#include <cstring>

namespace {

uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void put_word(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// The MZ header's fields, as byte offsets.
constexpr size_t last_page_bytes = 2, page_count = 4, relocation_count = 6, header_paragraphs = 8,
                 entry_ip = 0x14, entry_cs = 0x16, relocation_table = 0x18, mz_fields_end = 0x1C;
// PKLITE's version word in the packed header: the version (0x10F is
// 1.15) in the low twelve bits, and two flags.
constexpr size_t version_word = 0x1C;
constexpr uint16_t extra_flag = 0x1000, large_flag = 0x2000, version_bits = 0x0FFF;

// The packed program's image starts at offset 0x100 of its segment (the
// entry point is CS:IP = FFF0:0100, the program segment prefix).
constexpr uint16_t image_origin = 0x100;

// The length of a program as its MZ header gives it: whole pages of 512
// bytes, the last one holding the bytes given (0: all 512).
size_t program_length(const uint8_t* header) {
  size_t pages = word_at(header + page_count), last = word_at(header + last_page_bytes);
  return pages == 0 ? 0 : (pages - 1) * 512 + (last == 0 ? 512 : last);
}

// The versions PKLITE released for DOS programs, 1.00 to 2.01.
bool known_version(uint16_t version) {
  const uint16_t versions[] = {0x100, 0x103, 0x105, 0x10A, 0x10C, 0x10D,
                               0x10E, 0x10F, 0x114, 0x132, 0x201};
  for (uint16_t known : versions)
    if (version == known) return true;
  return false;
}

// The decompressor first moves its own second part out of the way with
// "mov cx, words ... mov si, from ... rep movsw"; the compressed data
// start at the first paragraph after that part (the decompressor moves
// them by whole paragraphs and reads them from offset 0 of a segment).
// The two instructions stand at fixed places from the entry point; a
// decompressor without them there is of a layout this unpacker does not
// know.
constexpr size_t move_count_at = 0x36, move_from_at = 0x3C;
constexpr uint8_t mov_cx = 0xB9, mov_si = 0xBE;

// A prefix code: codes[i] of lengths[i] bits (first bit read highest)
// stands for values[i]; the table is searched per bit, shortest first.
struct Codebook {
  int count;
  const uint8_t* lengths;
  const uint16_t* codes;
  const int16_t* values;
};

// Match lengths 2 to 9 and a code that says "read the length from a
// byte", for small compression...
constexpr int16_t length_from_byte = -1;
constexpr uint8_t small_lengths[] = {2, 2, 3, 4, 4, 4, 4, 4, 4};
constexpr uint16_t small_codes[] = {0b10,   0b11,   0b000,  0b0010, 0b0011,
                                    0b0100, 0b0101, 0b0110, 0b0111};
constexpr int16_t small_values[] = {2, 3, 4, 5, 6, 7, 8, 9, length_from_byte};
// ...and 2 to 24 for large compression.
constexpr uint8_t large_lengths[] = {2, 2, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6,
                                     7, 7, 7, 8, 8, 8, 9, 9, 9, 9, 9, 9};
constexpr uint16_t large_codes[] = {0b10,        0b11,        0b000,       0b0010,      0b0011,
                                    0b0100,      0b01010,     0b01011,     0b01100,     0b011010,
                                    0b011011,    0b011100,    0b0111010,   0b0111011,   0b0111100,
                                    0b01111010,  0b01111011,  0b01111100,  0b011111010, 0b011111011,
                                    0b011111100, 0b011111101, 0b011111110, 0b011111111};
constexpr int16_t large_values[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, length_from_byte,
                                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
// The byte that follows length_from_byte: a length less this base (up to
// 0xFC: the longest matches are 262 and 277), or one of two markers.
constexpr int small_byte_base = 10, large_byte_base = 25;
constexpr int longest_length_byte = 0xFC;
constexpr uint8_t marker_separator = 0xFE, marker_end = 0xFF;

// The high bits (0 to 31) of an offset; its low eight bits are a byte.
constexpr uint8_t offset_lengths[] = {1, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 7, 7,
                                      7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
constexpr uint16_t offset_codes[] = {
    0b1,       0b0000,    0b0001,    0b00100,   0b00101,   0b00110,   0b00111,   0b010000,
    0b010001,  0b010010,  0b010011,  0b010100,  0b010101,  0b010110,  0b0101110, 0b0101111,
    0b0110000, 0b0110001, 0b0110010, 0b0110011, 0b0110100, 0b0110101, 0b0110110, 0b0110111,
    0b0111000, 0b0111001, 0b0111010, 0b0111011, 0b0111100, 0b0111101, 0b0111110, 0b0111111};
constexpr int16_t offset_values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                     11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                     22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

constexpr Codebook small_book = {9, small_lengths, small_codes, small_values};
constexpr Codebook large_book = {24, large_lengths, large_codes, large_values};
constexpr Codebook offset_book = {32, offset_lengths, offset_codes, offset_values};

// The compressed stream: bytes from pos to end, code bits from word.
struct Stream {
  const uint8_t* data;
  size_t pos;
  size_t end;
  uint16_t word;
  int bits_left;  // unread bits of word, 1 to 16
  bool overrun;   // a read past the end: the data are damaged
};

int next_byte(Stream* s) {
  if (s->pos >= s->end) {
    s->overrun = true;
    return 0;
  }
  return s->data[s->pos++];
}

// A little-endian word of the stream, its low byte first.
uint16_t next_word(Stream* s) {
  int low = next_byte(s);
  int high = next_byte(s);
  return static_cast<uint16_t>(low | high << 8);
}

void load_word(Stream* s) {
  s->word = next_word(s);
  s->bits_left = 16;
}

int next_bit(Stream* s) {
  int bit = s->word & 1;
  s->word = static_cast<uint16_t>(s->word >> 1);
  if (--s->bits_left == 0) load_word(s);
  return bit;
}

// The value of the next code of book; every bit string leads to a code in
// these complete books, so no input fails here.
int16_t next_code(Stream* s, const Codebook& book) {
  uint16_t code = 0;
  int length = 0;
  for (int i = 0; i < book.count; ++i) {
    while (length < book.lengths[i]) {
      code = static_cast<uint16_t>(code << 1 | next_bit(s));
      ++length;
    }
    if (book.codes[i] == code) return book.values[i];
  }
  s->overrun = true;  // not reached with complete books
  return 0;
}

// Decompresses the load image into out[0..size): it must end with the end
// marker exactly when size bytes are out.
UnpackResult decompress_image(Stream* s, const PkliteInfo& info, uint8_t* out, size_t size) {
  const Codebook& lengths = info.large ? large_book : small_book;
  const int byte_base = info.large ? large_byte_base : small_byte_base;
  size_t done = 0;
  load_word(s);
  for (;;) {
    if (s->overrun) return unpack_damaged;
    if (next_bit(s) == 0) {
      // A literal; with extra compression it is stored XOR the number of
      // code bits left in the word at that moment.
      int byte = next_byte(s);
      if (info.extra) byte ^= s->bits_left;
      if (done >= size) return unpack_damaged;
      out[done++] = static_cast<uint8_t>(byte);
      continue;
    }
    int length = next_code(s, lengths);
    if (length == length_from_byte) {
      int byte = next_byte(s);
      if (byte == marker_end) break;
      if (byte == marker_separator) continue;
      if (byte > longest_length_byte) return unpack_damaged;
      length = byte + byte_base;
    }
    int high = length == 2 ? 0 : next_code(s, offset_book);
    size_t offset = static_cast<size_t>(high << 8 | next_byte(s));
    if (s->overrun) return unpack_damaged;
    if (offset == 0 || offset > done || static_cast<size_t>(length) > size - done)
      return unpack_damaged;
    // Byte by byte: a match may overlap the bytes it makes.
    for (int i = 0; i < length; ++i, ++done) out[done] = out[done - offset];
  }
  if (s->overrun || done != size) return unpack_damaged;
  return unpack_done;
}

// The relocation table comes in one of two forms. Short: groups of a
// count byte (0 ends the table), a segment word and as many offset words.
// Long: groups of a count word (0xFFFF ends the table) and as many offset
// words, the first group in segment 0, each next one 0x0FFF paragraphs on.
// The entries go to table (room for room entries) as offset, segment.
bool read_relocations(Stream* s, bool long_form, uint8_t* table, size_t room, size_t* count) {
  *count = 0;
  uint16_t segment = 0;
  for (;;) {
    size_t group;
    if (long_form) {
      group = next_word(s);
      if (group == 0xFFFF) break;
    } else {
      group = static_cast<size_t>(next_byte(s));
      if (group == 0) break;
      segment = next_word(s);
    }
    if (s->overrun || group > room - *count) return false;
    for (size_t i = 0; i < group; ++i, ++*count) {
      uint16_t offset = next_word(s);
      put_word(table + 4 * *count, offset);
      put_word(table + 4 * *count + 2, segment);
    }
    if (s->overrun) return false;
    if (long_form) segment = static_cast<uint16_t>(segment + 0x0FFF);
  }
  return !s->overrun;
}

// Extra compression keeps the table in the long form, plain compression
// (small or large) in the short one.
bool long_relocations(const PkliteInfo& info) { return info.extra; }

}  // namespace

bool pklite_identify(const uint8_t* file, size_t length, PkliteInfo* info) {
  *info = PkliteInfo{0, false, false};
  if (length < version_word + 2 || file[0] != 'M' || file[1] != 'Z') return false;
  // What every program PKLITE 1.00 to 2.01 made has: at most one
  // relocation (the decompressor's), and the entry point FFF0:0100.
  if (word_at(file + relocation_count) > 1 || word_at(file + entry_ip) != image_origin ||
      word_at(file + entry_cs) != 0xFFF0)
    return false;
  uint16_t word = word_at(file + version_word);
  info->version = word & version_bits;
  info->large = (word & large_flag) != 0;
  info->extra = (word & extra_flag) != 0;
  return true;
}

UnpackResult pklite_unpack(const uint8_t* file, size_t length, uint8_t* out, size_t room,
                           size_t* out_length, PkliteInfo* info) {
  *out_length = 0;
  if (!pklite_identify(file, length, info)) return unpack_not_packed;
  uint16_t word = word_at(file + version_word);
  if ((word & ~(version_bits | extra_flag | large_flag)) != 0 || !known_version(info->version))
    return unpack_unknown_variant;
  // The packed program's own header: where its image starts and where its
  // relocation table ends, which is where the original header is kept.
  size_t header_end = static_cast<size_t>(word_at(file + header_paragraphs)) * 16;
  size_t kept_from = word_at(file + relocation_table) + 4u * word_at(file + relocation_count);
  const size_t kept_length = mz_fields_end - 2;  // the original's fields, less "MZ"
  if (header_end > length || kept_from < version_word + 2 || kept_from + kept_length > header_end)
    return unpack_unknown_variant;
  const uint8_t* kept = file + kept_from;  // kept[k] is the original's byte k + 2

  // Where the compressed data start, from the decompressor's move.
  const uint8_t* entry = file + header_end;
  if (length - header_end < move_from_at + 3 || entry[move_count_at] != mov_cx ||
      entry[move_from_at] != mov_si)
    return unpack_unknown_variant;
  size_t moved_words = word_at(entry + move_count_at + 1);
  size_t moved_from = word_at(entry + move_from_at + 1);
  if (moved_from < image_origin) return unpack_unknown_variant;
  size_t moved_end = moved_from - image_origin + 2 * moved_words;
  size_t data_from = header_end + (moved_end + 15) / 16 * 16;

  // The original program, as its header gives it: its length, its
  // header's length and the place and size of its relocation table.
  auto field = [&](size_t at) -> size_t { return word_at(kept + at - 2); };
  if (field(page_count) == 0 || field(last_page_bytes) >= 512) return unpack_damaged;
  size_t total = program_length(kept - 2);
  size_t original_header = field(header_paragraphs) * 16;
  size_t table_at = field(relocation_table), table_entries = field(relocation_count);
  if (original_header < mz_fields_end || original_header > total ||
      table_at + 4 * table_entries > original_header || table_at < mz_fields_end)
    return unpack_damaged;
  if (original_header > pklite_header_limit || total - original_header > pklite_image_limit)
    return unpack_too_large;
  // What follows the packed program in its file (its length as its own
  // header gives it) is the original's overlay, which follows the
  // unpacked program the same way.
  size_t overlay = length > program_length(file) ? length - program_length(file) : 0;
  if (total > room || overlay > room - total) return unpack_too_large;
  // The compressed data lie within the packed program.
  size_t data_end = length - overlay;
  if (data_from >= data_end) return unpack_damaged;

  // The header: the kept bytes up to the relocation table (the rest of the
  // original header was not kept), the table, zeros up to the image.
  std::memset(out, 0, original_header);
  out[0] = 'M';
  out[1] = 'Z';
  size_t kept_to = header_end - kept_from + 2;
  if (kept_to > table_at) kept_to = table_at;
  std::memcpy(out + 2, kept, kept_to - 2);

  Stream stream = {file, data_from, data_end, 0, 0, false};
  UnpackResult result =
      decompress_image(&stream, *info, out + original_header, total - original_header);
  if (result != unpack_done) return result;
  size_t entries = 0;
  if (!read_relocations(&stream, long_relocations(*info), out + table_at, table_entries, &entries))
    return unpack_damaged;
  if (entries != table_entries) return unpack_damaged;
  std::memcpy(out + total, file + length - overlay, overlay);
  *out_length = total + overlay;
  return unpack_done;
}

const char* pklite_result_text(UnpackResult result) {
  switch (result) {
    case unpack_done:
      return "unpacked";
    case unpack_not_packed:
      return "not a PKLITE-compressed program";
    case unpack_unknown_variant:
      return "a PKLITE variant this unpacker does not know";
    case unpack_damaged:
      return "the compressed data are damaged";
    case unpack_too_large:
      return "the program would be too large";
  }
  return "unknown result";
}
