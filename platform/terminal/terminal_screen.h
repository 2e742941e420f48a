// The host terminal as curses drives it, and the emulated 80 by 25 screen
// shown on it.
//
// TerminalScreen opens curses on a pair of streams (raw input without
// echo, keypad decoding, a short escape delay, the alternate screen,
// colours), keeps its own copy of the cells the terminal shows, and on
// present() sends only the cells that changed, then the cursor, then one
// refresh. A terminal larger than 80 by 25 shows the screen centred, with
// everything around it cleared.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "terminal_colour.h"
#include "screen.h"

struct screen;  // curses' SCREEN

class TerminalScreen {
 public:
  static constexpr int screen_rows = 25;
  static constexpr int screen_columns = ScreenBuffer::columns;

  // Opens curses on out/in with the terminal type from TERM. colour=false
  // gives the monochrome look even where the terminal has colours.
  // nullptr with *error set when curses cannot (unknown terminal type).
  static std::unique_ptr<TerminalScreen> open(FILE* out, FILE* in, bool colour, std::string* error);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Leaves curses: the alternate screen, the cursor and the terminal modes
  // back as they were. Safe to call twice.
  void close();
  bool is_open() const { return screen_ != nullptr; }
  // Makes this terminal the one curses' calls act on.
  void make_current() const;

  // The terminal's size as curses knows it now.
  int lines() const;
  int columns() const;
  ColourDepth depth() const { return depth_; }

  // What to write to the terminal to put it back from a signal handler.
  std::string reset_sequence() const;

  // Sends what changed since the last present; true when anything did.
  bool present(const ScreenBuffer& screen);
  // Back from a stop, with the terminal modes set again: the alternate
  // screen and the keypad's mode again, and everything sent on the next
  // present.
  void resume();
  // The terminal was resized (curses knows the new size already): centre
  // again, clear, and send everything on the next present.
  void resized();

  // Cells sent by presents so far, for figures and tests.
  uint64_t cells_sent() const { return cells_sent_; }

 private:
  TerminalScreen() = default;
  void draw_cell(int row, int col, uint8_t ch, uint8_t attr);
  int cursor_mode_for(const ScreenBuffer& screen) const;  // 0 hidden, 1 underline, 2 block
  void set_cursor_mode(int mode);
  void send(const std::string& sequence);

  struct screen* screen_ = nullptr;
  FILE* out_ = nullptr;
  ColourDepth depth_ = ColourDepth::mono;
  bool unicode_ = true;  // the locale encodes UTF-8; else see terminal_charset.h
  int top_ = 0, left_ = 0;  // where row 0, column 0 of the emulated screen sits
  // What the terminal shows: character | attribute << 8 per cell; -1 for
  // a cell whose content is unknown (after a clear).
  std::vector<int32_t> shown_;
  const ScreenBuffer* last_buffer_ = nullptr;
  uint64_t last_generation_ = 0;
  bool everything_ = true;  // the next present sends every cell
  int cursor_mode_ = -1;    // what curs_set was last given (0, 1, 2)
  bool style_sent_ = false;  // a cursor style went out, to be reset at the end
  int cursor_row_ = -1, cursor_col_ = -1;
  uint64_t cells_sent_ = 0;
};
