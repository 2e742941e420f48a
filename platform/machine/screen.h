// The text screen: a buffer of cells that plays the part of text video
// memory. Each cell is a code page 437 character byte and a PC attribute
// byte, stored in that order as the colour adapter stores them.
#pragma once
#include <cstdint>
#include <vector>

enum class CursorShape : uint8_t { underline, block };

class ScreenBuffer {
 public:
  static constexpr int columns = 80;

  explicit ScreenBuffer(int rows = 25);

  int rows() const { return rows_; }
  uint8_t char_at(int row, int col) const { return bytes_[offset(row, col)]; }
  uint8_t attr_at(int row, int col) const { return bytes_[offset(row, col) + 1]; }
  void put(int row, int col, uint8_t ch, uint8_t attr);
  void put_attr(int row, int col, uint8_t attr);
  // Raw access to video memory (character, attribute pairs, row by row).
  void write_bytes(int byte_offset, const uint8_t* data, int count);
  const uint8_t* bytes() const { return bytes_.data(); }
  int byte_count() const { return static_cast<int>(bytes_.size()); }
  void fill(uint8_t ch, uint8_t attr);
  // Scrolls rows top..bottom up by one; the freed row takes ' ' in attr.
  void scroll_up(int top, int bottom, uint8_t attr);

  // The hardware cursor.
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;
  CursorShape cursor_shape = CursorShape::underline;

  // Bumped whenever a cell really changes; lets observers skip rescans.
  uint64_t generation() const { return generation_; }
  // Row as UTF-8 text, for scripts that wait for a text.
  bool contains_text(const char* utf8) const;

 private:
  int offset(int row, int col) const { return (row * columns + col) * 2; }
  int rows_;
  std::vector<uint8_t> bytes_;
  uint64_t generation_ = 0;
};
