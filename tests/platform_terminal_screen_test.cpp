// The emulated screen on a real terminal (tmux): where it sits, which
// characters and colours reach the terminal, and a redraw after a resize.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform_terminal_tmux.h"

namespace {

// What the probe draws, at its rows and columns of the emulated screen.
struct Expected {
  int row, col;
  std::string text;
};
const Expected expected_picture[] = {
    {0, 0, "A"},
    {24, 79, "Z"},
    {2, 10, "╔═════════════════════════════╗"},
    {3, 10, "║                             ║"},
    {4, 10, "║ PROBE   ░▒▓█                ║"},
    {6, 10, "╚═════════════════════════════╝"},
    {8, 10, "┌─┐│└┘"},
    {10, 10, "COLOUR"},
    {11, 10, "REVERSE"},
};

// Every cell of the pane outside the 80 by 25 screen at (top, left) is blank.
void expect_blank_around(const std::vector<std::string>& rows, int top, int left, int width) {
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    for (int col = 0; col < width; ++col) {
      if (row >= top && row < top + 25 && col >= left && col < left + 80) continue;
      std::string cell = utf8_columns(rows[row], col, 1);
      if (!cell.empty() && cell != " ") ADD_FAILURE() << "'" << cell << "' at pane row " << row << " column " << col;
    }
  }
}

void expect_picture_at(const TmuxProbe& pane, int top, int left, int width) {
  std::vector<std::string> rows = pane.rows();
  for (const Expected& e : expected_picture) {
    size_t length = 0;
    for (char c : e.text) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    ASSERT_LT(top + e.row, static_cast<int>(rows.size()));
    EXPECT_EQ(utf8_columns(rows[top + e.row], left + e.col, length), e.text)
        << "screen row " << e.row << " column " << e.col << " at pane row " << top + e.row;
  }
  expect_blank_around(rows, top, left, width);
  // The cursor the probe placed at row 12, column 5, visible.
  EXPECT_EQ(pane.pane_format("#{cursor_x},#{cursor_y} #{cursor_flag}"),
            std::to_string(left + 5) + "," + std::to_string(top + 12) + " 1");
}

TEST(TerminalScreen, PictureIsDrawnCentredWithUnicodeLinesAndShades) {
  const struct {
    int width, height, top, left;
    const char* env;
  } sizes[] = {
      {80, 25, 0, 0, ""},
      {100, 30, 2, 10, ""},
      {81, 26, 0, 0, ""},
      {133, 50, 12, 26, ""},
      // A stale size left in the environment does not count.
      {100, 30, 2, 10, "LINES=24 COLUMNS=80"},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << "pane " << size.width << "x" << size.height << " " << size.env);
    TmuxProbe pane(size.width, size.height, size.env);
    ASSERT_TRUE(pane.wait_for_picture()) << pane.file("err");
    EXPECT_EQ(pane.pane_format("#{alternate_on}"), "1");
    expect_picture_at(pane, size.top, size.left, size.width);
    EXPECT_EQ(pane.file("out").substr(pane.file("out").find('\n') + 1), "mode 3 rows 25\n");
  }
}

TEST(TerminalScreen, ResizeRedrawsCentredInTheNewSize) {
  TmuxProbe pane(100, 30);
  ASSERT_TRUE(pane.wait_for_picture());
  pane.resize(120, 40);
  ASSERT_TRUE(TmuxProbe::wait_until([&] {
    std::vector<std::string> rows = pane.rows();
    return rows.size() == 40 && utf8_columns(rows[9], 30, 1) == "╔";
  }));
  expect_picture_at(pane, 7, 20, 120);
  // And back to a smaller size: still the whole picture, nothing left over.
  pane.resize(90, 27);
  ASSERT_TRUE(TmuxProbe::wait_until([&] {
    std::vector<std::string> rows = pane.rows();
    return rows.size() == 27 && utf8_columns(rows[3], 15, 1) == "╔";
  }));
  expect_picture_at(pane, 1, 5, 90);
  // Too small for a while: what fits is shown from the top left corner,
  // and the whole picture comes back with the room for it.
  pane.resize(60, 20);
  ASSERT_TRUE(TmuxProbe::wait_until([&] {
    std::vector<std::string> rows = pane.rows();
    return rows.size() == 20 && utf8_columns(rows[2], 10, 1) == "╔";
  }));
  EXPECT_EQ(utf8_columns(pane.rows()[0], 0, 1), "A");
  pane.resize(100, 30);
  ASSERT_TRUE(TmuxProbe::wait_until([&] {
    std::vector<std::string> rows = pane.rows();
    return rows.size() == 30 && utf8_columns(rows[4], 20, 1) == "╔";
  }));
  expect_picture_at(pane, 2, 10, 100);
}

TEST(TerminalScreen, KitWindowsAppearCentred) {
  TmuxProbe pane(100, 30, "", "kit");
  ASSERT_TRUE(TmuxProbe::wait_until([&] {
    std::vector<std::string> rows = pane.rows();
    return rows.size() > 12 && rows[12].find("SECOND") != std::string::npos;
  })) << pane.file("err");
  std::vector<std::string> rows = pane.rows();
  // The probe's windows at screen (3,5)-(12,45) and (8,30)-(14,60), seen
  // at pane row + 2 and column + 10.
  EXPECT_EQ(utf8_columns(rows[5], 15, 1), "╔");
  EXPECT_EQ(utf8_columns(rows[5], 55, 1), "╗");
  EXPECT_NE(rows[5].find(" Probe "), std::string::npos);
  EXPECT_EQ(utf8_columns(rows[7], 15, 13), "║  KIT WINDOW");
  EXPECT_EQ(utf8_columns(rows[10], 40, 2), "┌─");
  EXPECT_EQ(utf8_columns(rows[12], 40, 8), "│ SECOND");
  EXPECT_EQ(utf8_columns(rows[14], 15, 26), "╚════════════════════════│");
  EXPECT_EQ(utf8_columns(rows[16], 40, 1), "└");
  expect_blank_around(rows, 2, 10, 100);
}

// Each frame drawn before a pause or a tone reaches the terminal, so an
// exploding window is seen growing.
TEST(TerminalScreen, EveryFrameBeforeAPauseOrAToneIsShown) {
  TmuxProbe pane(80, 25, "", "frames");
  ASSERT_TRUE(pane.wait_for_picture());
  std::string output = pane.file("output");
  size_t at = 0;
  for (const char* frame : {"☺", "☻", "♥", "♦", "♣"}) {
    at = output.find(frame, at);
    ASSERT_NE(at, std::string::npos) << "frame " << frame << " never sent, or out of order";
  }
}

// Without a UTF-8 locale curses cannot send the Unicode lines; they go
// through the terminal's line-drawing set (shifted out with SO).
TEST(TerminalScreen, LinesUseTheLineDrawingSetWithoutAUtf8Locale) {
  TmuxProbe pane(80, 25, "LC_ALL=C");
  ASSERT_TRUE(pane.wait_for_picture()) << pane.file("err");
  std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[2].substr(10, 31), "lqqqqqqqqqqqqqqqqqqqqqqqqqqqqqk");
  EXPECT_EQ(rows[4].substr(10, 31), "x PROBE   haa0                x");
  EXPECT_EQ(rows[8].substr(10, 6), "lqkxmj");
  std::vector<std::string> with_escapes = pane.rows(true);
  EXPECT_NE(with_escapes[2].find("\x0elqqq"), std::string::npos) << with_escapes[2];
}

// The numbers of the SGR sequences right before text on a row captured
// with its escapes.
std::set<int> sgr_before(const std::string& row, const std::string& text) {
  size_t at = row.find(text);
  std::set<int> numbers;
  if (at == std::string::npos) return numbers;
  std::string before = row.substr(0, at);
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  // Only the sequences after the last visible character count.
  size_t last_text = before.find_last_not_of("\x1b[0123456789;m");
  std::string tail = last_text == std::string::npos ? before : before.substr(last_text + 1);
  for (std::sregex_iterator it(tail.begin(), tail.end(), sgr), end; it != end; ++it) {
    std::string params = (*it)[1];
    size_t start = 0;
    while (start <= params.size()) {
      size_t semi = params.find(';', start);
      if (semi == std::string::npos) semi = params.size();
      if (semi > start) numbers.insert(std::stoi(params.substr(start, semi - start)));
      start = semi + 1;
    }
  }
  return numbers;
}

TEST(TerminalScreen, AttributesShowInColourOrMonochrome) {
  const struct {
    const char* env;
    const char* mode;
    std::set<int> colour_sgr, reverse_sgr;
  } cases[] = {
      // Yellow on blue: bright yellow (93) on blue (44); black on light grey.
      {"", "mode 3 rows 25", {93, 44}, {30, 47}},
      // A terminal of 8 colours: the bright half of the foregrounds in bold.
      {"TERM=screen", "mode 3 rows 25", {1, 33, 44}, {30, 47}},
      // A monochrome adapter: bright normal text, and reverse video.
      {"NO_COLOR=1", "mode 7 rows 25", {1}, {7}},
      // NO_COLOR set but empty asks for nothing: colour as without it.
      {"NO_COLOR=", "mode 3 rows 25", {93, 44}, {30, 47}},
      {"TERM=xterm-mono", "mode 7 rows 25", {1}, {7}},  // a terminal without colours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    TmuxProbe pane(80, 25, c.env);
    ASSERT_TRUE(pane.wait_for_picture());
    EXPECT_NE(pane.file("out").find(c.mode), std::string::npos) << pane.file("out");
    std::vector<std::string> rows = pane.rows(true);
    ASSERT_GE(rows.size(), 12u);
    std::set<int> colour = sgr_before(rows[10], "COLOUR"), reverse = sgr_before(rows[11], "REVERSE");
    for (int n : c.colour_sgr) EXPECT_TRUE(colour.count(n)) << "SGR " << n << " missing before COLOUR: " << rows[10];
    for (int n : c.reverse_sgr) EXPECT_TRUE(reverse.count(n)) << "SGR " << n << " missing before REVERSE: " << rows[11];
  }
}

}  // namespace
