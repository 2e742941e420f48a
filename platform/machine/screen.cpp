#include "screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "cp437.h"

ScreenBuffer::ScreenBuffer(int rows) : rows_(rows), bytes_(rows * columns * 2) {
  fill(' ', 7);
}

void ScreenBuffer::put(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 0 || row >= rows_ || col < 0 || col >= columns) return;
  uint8_t* cell = &bytes_[offset(row, col)];
  if (cell[0] == ch && cell[1] == attr) return;
  cell[0] = ch;
  cell[1] = attr;
  ++generation_;
}

void ScreenBuffer::put_attr(int row, int col, uint8_t attr) {
  if (row < 0 || row >= rows_ || col < 0 || col >= columns) return;
  put(row, col, char_at(row, col), attr);
}

void ScreenBuffer::write_bytes(int byte_offset, const uint8_t* data, int count) {
  int size = byte_count();
  if (byte_offset < 0 || byte_offset >= size) return;
  count = std::min(count, size - byte_offset);
  if (std::equal(data, data + count, bytes_.begin() + byte_offset)) return;
  std::copy(data, data + count, bytes_.begin() + byte_offset);
  ++generation_;
}

void ScreenBuffer::fill(uint8_t ch, uint8_t attr) {
  for (int i = 0; i < byte_count(); i += 2) {
    bytes_[i] = ch;
    bytes_[i + 1] = attr;
  }
  ++generation_;
}

void ScreenBuffer::scroll_up(int top, int bottom, uint8_t attr) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_ - 1);
  if (top > bottom) return;
  std::copy(bytes_.begin() + offset(top + 1, 0), bytes_.begin() + offset(bottom + 1, 0),
            bytes_.begin() + offset(top, 0));
  for (int col = 0; col < columns; ++col) {
    bytes_[offset(bottom, col)] = ' ';
    bytes_[offset(bottom, col) + 1] = attr;
  }
  ++generation_;
}

bool ScreenBuffer::contains_text(const char* utf8) const {
  // A script that waits for a text asks after every change of the screen,
  // so the cells' characters are compared with the text's code points,
  // without making text of every row. Well-formed UTF-8 matches row text
  // only at whole characters, so this finds what a search of the rows'
  // UTF-8 would find.
  std::u32string wanted;
  if (decode_utf8(utf8, wanted)) {
    if (wanted.size() > static_cast<size_t>(columns)) return false;
    int length = static_cast<int>(wanted.size());
    for (int row = 0; row < rows_; ++row) {
      const uint8_t* cells = &bytes_[offset(row, 0)];
      for (int col = 0; col + length <= columns; ++col) {
        int k = 0;
        while (k < length && cp437_glyphs[cells[2 * (col + k)]] == wanted[k]) ++k;
        if (k == length) return true;
      }
    }
    return false;
  }
  // Any other text is looked for in the rows' UTF-8 itself.
  std::string row_text;
  for (int row = 0; row < rows_; ++row) {
    row_text.clear();
    for (int col = 0; col < columns; ++col) append_utf8(row_text, cp437_to_unicode(char_at(row, col)));
    if (row_text.find(utf8) != std::string::npos) return true;
  }
  return false;
}
