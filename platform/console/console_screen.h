// The Windows console as the PC's screen: a screen buffer of its own
// (the console's "alternate screen"), the cells written with
// WriteConsoleOutputW, the cursor, and everything put back at the end:
// the input and output modes, the title, the cursor and the user's own
// screen buffer.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScreenBuffer;

class ConsoleScreen {
 public:
  static constexpr int screen_columns = 80;
  static constexpr int screen_rows = 25;

  // Takes over the console; nothing and a message in *error when there
  // is no console or it is smaller than 80 by 25.
  static std::unique_ptr<ConsoleScreen> open(bool monochrome, std::string* error);
  ~ConsoleScreen();

  HANDLE input() const { return input_; }
  // How many input events wait in the console (0 when it cannot tell).
  // Each call is a round trip to the console; they are counted, for the
  // tests of how often a job's polls ask.
  DWORD events_waiting();
  uint64_t input_questions() const { return input_questions_; }
  // The screen buffer the cells are written to (the user's own where the
  // console could not make a second one).
  HANDLE screen_handle() const { return screen_; }
  // Where row 0, column 0 of the PC screen lies in that buffer.
  COORD origin() const { return origin_; }
  bool monochrome() const { return monochrome_; }
  // Shows the cells and the cursor; only when something changed, unless
  // forced (after a resize).
  void present(const ScreenBuffer& screen, bool force = false);
  // The console's window changed its size: the screen is centred anew.
  void resized();
  void bell();
  // Puts the console back as it was; safe to call more than once and from
  // the control handler's thread.
  void restore();

 private:
  ConsoleScreen() = default;
  void centre();

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;  // the user's screen buffer
  HANDLE screen_ = INVALID_HANDLE_VALUE;  // ours
  DWORD input_mode_ = 0, output_mode_ = 0;
  std::wstring title_;
  CONSOLE_CURSOR_INFO cursor_ = {};
  bool monochrome_ = false;
  bool restored_ = false;
  COORD origin_ = {0, 0};  // where row 0, column 0 of the PC screen lies
  std::vector<CHAR_INFO> cells_;
  uint64_t shown_generation_ = ~0ull;
  int shown_row_ = -1, shown_col_ = -1;
  int shown_cursor_ = -1;  // 0 hidden, 1 underline, 2 block
  uint64_t input_questions_ = 0;
};
