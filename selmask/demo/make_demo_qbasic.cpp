// Writes the demo drive's stand-in for the editor's QBASIC.EXE: a small
// file that starts like a DOS program ("MZ" and a header), filler, and the
// editor's strings with its File Open mask "*.TXT". A second mask sits so
// that its 'T' is the last byte of the second 2048-byte block, where the
// patch has to read ahead to find it. No other "TXT" is in the file.
//
// usage: make_demo_qbasic OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "write_stand_in.h"

namespace {

void put_text(std::vector<uint8_t>& file, size_t at, const char* text) {
  std::memcpy(file.data() + at, text, std::strlen(text) + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_qbasic OUTPUT\n");
    return 2;
  }
  constexpr size_t size = 6 * 1024;
  std::vector<uint8_t> file(size);

  // Filler from a fixed linear congruential sequence, without 'T' so no
  // stray "TXT" can come out of it.
  uint32_t seed = 0x5eed1993;
  for (auto& byte : file) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
    if (byte == 'T') byte = 't';
  }

  // "MZ", bytes on the last page, pages, relocations, header paragraphs.
  const uint8_t header[] = {'M', 'Z', 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x02, 0x00};
  std::memcpy(file.data(), header, sizeof header);
  std::memset(file.data() + sizeof header, 0, 32 - sizeof header);

  put_text(file, 0x0400, "MS-DOS QBasic stand-in for the selmask demo drive");
  put_text(file, 0x0440, "Open...");
  put_text(file, 0x0448, "File Name:");
  put_text(file, 0x0453, "*.TXT");
  put_text(file, 0x0459, "Files");
  put_text(file, 0x045f, "Dirs/Drives");
  // The second mask: '*' '.' at 2045 and 2046 of the second block, 'T' at
  // its last byte, "XT" at the start of the third.
  put_text(file, 2 * 2048 - 3, "*.TXT");
  put_text(file, 0x1400, "Save As...");

  return write_stand_in(argv[1], file);
}
