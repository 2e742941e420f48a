// The PKLITE unpacker on any file: it must never read or write outside
// its buffers (the sanitizers watch), finish in time (libFuzzer's
// timeout), and give either a refusal with nothing out or a plain MZ
// program whose own header gives its length (then the input's overlay),
// with a load image of at most 1 MiB and its relocation table inside its
// header.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "pklite.h"

namespace {

uint8_t out[pklite_output_room];

size_t word(size_t at) { return static_cast<size_t>(out[at] | out[at + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t length = 12345;
  PkliteInfo info;
  UnpackResult result = pklite_unpack(data, size, out, sizeof out, &length, &info);
  if (result != unpack_done) {
    if (result < unpack_not_packed || result > unpack_too_large)
      fuzz::finding("a result that is none of the results: " + std::to_string(result));
    if (length != 0) fuzz::finding("a refusal that left a length of " + std::to_string(length));
    return 0;
  }
  if (length < 0x1C || length > sizeof out)
    fuzz::finding("a program of " + std::to_string(length) + " bytes");
  if (out[0] != 'M' || out[1] != 'Z') fuzz::finding("a program without MZ");
  // The program as long as its header says, then the input's overlay:
  // what followed the packed program as its own header gave it.
  size_t pages = word(4), last = word(2);
  size_t program = pages == 0 ? 0 : (pages - 1) * 512 + (last == 0 ? 512 : last);
  size_t packed_pages = static_cast<size_t>(data[4] | data[5] << 8);
  size_t packed_last = static_cast<size_t>(data[2] | data[3] << 8);
  size_t packed =
      packed_pages == 0 ? 0 : (packed_pages - 1) * 512 + (packed_last == 0 ? 512 : packed_last);
  size_t overlay = size > packed ? size - packed : 0;
  if (pages == 0 || program + overlay != length)
    fuzz::finding("a program whose header gives another length than " + std::to_string(length));
  if (std::memcmp(out + program, data + size - overlay, overlay) != 0)
    fuzz::finding("an overlay that is not the input's");
  size_t header = word(8) * 16;
  if (header > program || header > pklite_header_limit || program - header > pklite_image_limit)
    fuzz::finding("a header or image past the bounds");
  if (word(0x18) + 4 * word(6) > header) fuzz::finding("a relocation table outside the header");
  return 0;
}
