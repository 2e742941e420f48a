// The headless screen log (DOS_SCREEN_LOG) read back. Each dump is a
// header "=== <event> at <ms> ms cursor <row>,<col> shown|hidden", one
// line of UTF-8 text per screen row, then as many lines of two hex digits
// per cell (the attributes); the "--- " lines between dumps note delays,
// tones and bells.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// One line of the log split into its cells: the UTF-8 bytes of each
// character (one cell each; the log writes 80 per row).
inline std::vector<std::string> utf8_cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    unsigned char lead = static_cast<unsigned char>(line[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.push_back(line.substr(i, length));
    i += length;
  }
  return cells;
}

// One code point of a cell's UTF-8 bytes.
inline char32_t code_point(const std::string& cell) {
  if (cell.empty()) return 0;
  unsigned char lead = static_cast<unsigned char>(cell[0]);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
  for (int k = 1; k <= extra && static_cast<size_t>(k) < cell.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(cell[k]) & 0x3F);
  return cp;
}

struct ScreenDump {
  std::string header;  // the whole "=== " line
  std::string event;   // "key", "delay", "exit 0", ...
  long ms = -1;
  int cursor_row = -1, cursor_col = -1;
  bool cursor_shown = false;
  std::vector<std::vector<std::string>> chars;  // [row][column], UTF-8
  std::vector<std::vector<int>> attrs;          // [row][column]

  int rows() const { return static_cast<int>(chars.size()); }
  // The character of a cell as its code point.
  char32_t ch(int row, int col) const { return code_point(chars.at(row).at(col)); }
  // The characters of count cells from (row, col), as one UTF-8 text;
  // cut at the end of the row.
  std::string text(int row, int col, int count) const {
    const std::vector<std::string>& line = chars.at(row);
    std::string out;
    for (int c = col; c < col + count && c < static_cast<int>(line.size()); ++c) out += line[c];
    return out;
  }
  std::string row_text(int row) const { return text(row, 0, static_cast<int>(chars.at(row).size())); }
  int attr(int row, int col) const { return attrs.at(row).at(col); }
  // True when each of the count cells from (row, col) has the attribute.
  bool all_attr(int row, int col, int count, int attribute) const {
    for (int c = col; c < col + count; ++c)
      if (attr(row, c) != attribute) return false;
    return true;
  }
  // The first row holding the UTF-8 text, -1 when none does.
  int find_row(const std::string& utf8) const {
    for (int r = 0; r < rows(); ++r)
      if (row_text(r).find(utf8) != std::string::npos) return r;
    return -1;
  }
  bool contains(const std::string& utf8) const { return find_row(utf8) >= 0; }
};

struct ScreenLog {
  std::vector<ScreenDump> dumps;
  std::vector<std::string> notes;  // the "--- " lines, without the "--- "
};

// Reads a dump's header line into it.
inline void read_header(const std::string& line, ScreenDump& dump) {
  dump.header = line;
  size_t at = line.find(" at ");
  dump.event = line.substr(4, at == std::string::npos ? std::string::npos : at - 4);
  if (at == std::string::npos) return;
  std::sscanf(line.c_str() + at, " at %ld ms cursor %d,%d", &dump.ms, &dump.cursor_row,
              &dump.cursor_col);
  dump.cursor_shown = line.find(" shown", at) != std::string::npos;
}

inline ScreenLog parse_screen_log(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ScreenLog log;
  for (size_t i = 0; i < lines.size();) {
    if (lines[i].rfind("--- ", 0) == 0) log.notes.push_back(lines[i].substr(4));
    if (lines[i].rfind("=== ", 0) != 0) {
      ++i;
      continue;
    }
    ScreenDump dump;
    read_header(lines[i++], dump);
    // The text rows, then as many attribute rows: a screen of more than
    // 25 rows shows as a longer block, halved.
    std::vector<std::string> block;
    while (i < lines.size() && lines[i].rfind("=== ", 0) != 0 && lines[i].rfind("--- ", 0) != 0)
      block.push_back(lines[i++]);
    size_t rows = block.size() / 2;
    for (size_t r = 0; r < rows; ++r) dump.chars.push_back(utf8_cells(block[r]));
    for (size_t r = rows; r < 2 * rows; ++r) {
      std::vector<int> row;
      for (size_t c = 0; c + 1 < block[r].size(); c += 2)
        row.push_back(std::stoi(block[r].substr(c, 2), nullptr, 16));
      dump.attrs.push_back(std::move(row));
    }
    log.dumps.push_back(std::move(dump));
  }
  return log;
}

// The last dump whose event starts with the prefix ("key", "exit"); an
// empty dump when there is none.
inline ScreenDump last_dump_of(const ScreenLog& log, const std::string& event_prefix) {
  for (auto it = log.dumps.rbegin(); it != log.dumps.rend(); ++it)
    if (it->event.rfind(event_prefix, 0) == 0) return *it;
  return ScreenDump{};
}

// The screen rows of the last dump in the log that shows text; empty when
// none does.
inline std::vector<std::string> last_dump_with(const std::string& log, const std::string& text) {
  std::vector<std::string> found;
  for (const ScreenDump& dump : parse_screen_log(log).dumps) {
    if (!dump.contains(text)) continue;
    found.clear();
    for (int row = 0; row < dump.rows(); ++row) found.push_back(dump.row_text(row));
  }
  return found;
}

// The installer's closing screen shows the total bar full: the manifest
// counted exactly the bytes that were copied.
inline ::testing::AssertionResult total_bar_is_full(const std::string& log) {
  std::vector<std::string> finished = last_dump_with(log, "Installation completed  ");
  if (finished.size() != 25u) return ::testing::AssertionFailure() << "no closing screen in the log";
  if (finished[11].find("Total completed      ████████████████████ 100%") == std::string::npos)
    return ::testing::AssertionFailure() << "the total bar ends as: " << finished[11];
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
