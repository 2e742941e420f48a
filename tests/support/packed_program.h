// A small MZ program for the PKLITE tests, made to exercise the
// compression: a stretch of noise, then copies of it of every match length
// (2 to 277) at offsets that cover every offset code, a long run of one
// byte (matches that overlap what they copy), and the editor's strings
// with one "*.TXT". Its relocation table lies in segments 0, 0x0FFF and
// 0x1FFE, which both forms of PKLITE's table hold.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  b[at] = static_cast<uint8_t>(value);
  b[at + 1] = static_cast<uint8_t>(value >> 8);
}

// An MZ program of header and image, its header giving its length.
inline std::vector<uint8_t> make_mz_program(
    const std::vector<uint8_t>& image, const std::vector<std::pair<uint16_t, uint16_t>>& table) {
  const size_t table_at = 0x1E;
  size_t header = (table_at + 4 * table.size() + 15) / 16 * 16;
  std::vector<uint8_t> exe(header);
  exe[0] = 'M';
  exe[1] = 'Z';
  size_t total = header + image.size();
  put16(exe, 2, total % 512);
  put16(exe, 4, (total + 511) / 512);
  put16(exe, 6, table.size());
  put16(exe, 8, header / 16);
  put16(exe, 0x0A, 0x0040);  // minimum and maximum memory, paragraphs
  put16(exe, 0x0C, 0xFFFF);
  put16(exe, 0x0E, 0x0123);  // SS:SP
  put16(exe, 0x10, 0x0200);
  put16(exe, 0x12, 0);       // checksum
  put16(exe, 0x14, 0x0010);  // CS:IP
  put16(exe, 0x16, 0x0002);
  put16(exe, 0x18, table_at);
  put16(exe, 0x1A, 0);       // overlay
  put16(exe, 0x1C, 0x0001);  // what a linker leaves here, kept as it is
  for (size_t k = 0; k < table.size(); ++k) {
    put16(exe, table_at + 4 * k, table[k].first);
    put16(exe, table_at + 4 * k + 2, table[k].second);
  }
  exe.insert(exe.end(), image.begin(), image.end());
  return exe;
}

// Noise from a fixed sequence, without 'T', so no stray "TXT" is in it.
class Noise {
 public:
  uint8_t next() {
    seed_ = seed_ * 1103515245u + 12345u;
    uint8_t byte = static_cast<uint8_t>(seed_ >> 16);
    return byte == 'T' ? 't' : byte;
  }

 private:
  uint32_t seed_ = 0x5eed1993;
};

inline void append_text(std::vector<uint8_t>& image, const char* text) {
  image.insert(image.end(), text, text + std::strlen(text) + 1);
}

inline std::vector<uint8_t> fixture_image() {
  Noise noise;
  std::vector<uint8_t> image;
  for (int k = 0; k < 8192; ++k) image.push_back(noise.next());
  for (int length = 2; length <= 277; ++length) {
    size_t offset = length == 2 ? 3 + static_cast<size_t>(length * 37 % 250)
                                : static_cast<size_t>(length * 263 % 8191) + 1;
    size_t from = image.size() - offset;
    for (int k = 0; k < length; ++k) image.push_back(image[from + static_cast<size_t>(k)]);
    image.push_back(noise.next());
    image.push_back(noise.next());
  }
  image.insert(image.end(), 600, 0xF6);
  // The mask's own bytes come before it apart, so its "TX" is a match
  // and no "TXT" need stand in the packed file.
  append_text(image, "aTXb cXTd");
  append_text(image, "Open...");
  append_text(image, "File Name:");
  append_text(image, "*.TXT");
  append_text(image, "Files");
  append_text(image, "Dirs/Drives");
  for (int k = 0; k < 100; ++k) image.push_back(noise.next());
  return image;
}

inline std::vector<std::pair<uint16_t, uint16_t>> fixture_relocations() {
  return {{0x0010, 0x0000}, {0x0123, 0x0000}, {0x0004, 0x0FFF}, {0x0100, 0x1FFE}, {0xFFFE, 0x1FFE}};
}

inline std::vector<uint8_t> fixture_program() {
  return make_mz_program(fixture_image(), fixture_relocations());
}

}  // namespace test_support
