// The one output of the stand-in generators: the bytes as the whole file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// 0 when the file was written, 1 (with the reason on standard error) when
// it could not be.
inline int write_stand_in(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::perror(path);
    return 1;
  }
  return 0;
}
