// Unpacks DOS programs compressed with PKLITE (versions 1.00 to 2.01,
// small or large compression, with or without extra compression) into the
// plain MZ program they were made from: its header with the relocation
// table, then its load image. Works on bytes in memory only.
#pragma once
#include <cstddef>
#include <cstdint>

enum UnpackResult : int16_t {
  unpack_done = 0,
  unpack_not_packed = 1,       // no MZ program, or none PKLITE made
  unpack_unknown_variant = 2,  // PKLITE's, of a version or layout not known
  unpack_damaged = 3,          // the compressed data or a table is broken
  unpack_too_large = 4,        // the program would be past the bound below
};

// The load image of a DOS program fits in 1 MiB; its header (with the
// relocation table) in 64 KiB. An output room of pklite_output_room holds
// any program the unpacker gives.
constexpr size_t pklite_image_limit = size_t{1} << 20;
constexpr size_t pklite_header_limit = size_t{64} << 10;
constexpr size_t pklite_output_room = pklite_image_limit + pklite_header_limit;

// What the packed file's header says of it.
struct PkliteInfo {
  uint16_t version;  // 0x10F for 1.15
  bool large;        // large compression: the longer match-length codes
  bool extra;        // extra compression: literals stored scrambled
};

// Reads the PKLITE header of a file (its first bytes, at least 0x1E).
// False when it is no MZ program that PKLITE made; the version and flags
// are then those of its word, whether known or not.
bool pklite_identify(const uint8_t* file, size_t length, PkliteInfo* info);

// Unpacks file into out (room bytes); on unpack_done *out_length is the
// program's length, as the original header kept in the packed file gives
// it, and the length of the overlay that followed the packed program
// (none in most). Never reads or writes outside the two buffers, and
// takes time linear in the input and output.
UnpackResult pklite_unpack(const uint8_t* file, size_t length, uint8_t* out, size_t room,
                           size_t* out_length, PkliteInfo* info);

// A line of text for a result, for messages and tests.
const char* pklite_result_text(UnpackResult result);
