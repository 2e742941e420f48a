// What the tests of packed editors expect of a patch: a file with every
// "TXT" replaced, and the program the unpacker gives for a packed file.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pklite.h"

namespace test_support {

// Every "TXT" replaced, left to right, as the pass does within a file
// whose runs lie apart.
inline std::string with_mask(std::string bytes, const std::string& mask3) {
  for (size_t at = bytes.find("TXT"); at != std::string::npos; at = bytes.find("TXT", at + 3))
    bytes.replace(at, 3, mask3);
  return bytes;
}

// The unpacked program of a packed file (a failure of the test, and "",
// when it does not unpack).
inline std::string unpacked_of(const std::string& packed) {
  static std::vector<uint8_t> out(pklite_output_room);
  size_t length = 0;
  PkliteInfo info;
  UnpackResult result = pklite_unpack(reinterpret_cast<const uint8_t*>(packed.data()),
                                      packed.size(), out.data(), out.size(), &length, &info);
  EXPECT_EQ(result, unpack_done) << pklite_result_text(result);
  return std::string(out.begin(), out.begin() + static_cast<long>(length));
}

}  // namespace test_support
