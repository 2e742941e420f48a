// The C runtime's fgets over a source of bytes (next_byte() gives a byte,
// or a negative value at the end or on an error): up to size - 1 bytes,
// through the first '\n', ended with a NUL; nullptr when none was read.
#pragma once

template <typename NextByte>
char* read_line(char* buffer, int size, NextByte next_byte) {
  int n = 0;
  while (n < size - 1) {
    int c = next_byte();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  if (n == 0 && size > 1) return nullptr;
  return buffer;
}
