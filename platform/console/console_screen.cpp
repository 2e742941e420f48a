#include "console_screen.h"

#include "console_colour.h"
#include "cp437.h"
#include "screen.h"

namespace {

// The console's visible window in its buffer.
bool window_of(HANDLE output, SMALL_RECT* window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return false;
  *window = info.srWindow;
  return true;
}

int width_of(const SMALL_RECT& window) { return window.Right - window.Left + 1; }
int height_of(const SMALL_RECT& window) { return window.Bottom - window.Top + 1; }

}  // namespace

std::unique_ptr<ConsoleScreen> ConsoleScreen::open(bool monochrome, std::string* error) {
  std::unique_ptr<ConsoleScreen> console(new ConsoleScreen());
  console->monochrome_ = monochrome;
  // The console itself, even when standard input or output is redirected.
  console->input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  console->output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  if (console->input_ == INVALID_HANDLE_VALUE || console->output_ == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(console->input_, &console->input_mode_) ||
      !GetConsoleMode(console->output_, &console->output_mode_)) {
    *error = "the screen needs a console";
    console->restored_ = true;
    return nullptr;
  }
  SMALL_RECT window;
  if (!window_of(console->output_, &window)) {
    *error = "the console's size cannot be read";
    console->restored_ = true;
    return nullptr;
  }
  if (width_of(window) < screen_columns || height_of(window) < screen_rows) {
    *error = "the console must be at least 80 columns by 25 rows (it is " + std::to_string(width_of(window)) +
             "x" + std::to_string(height_of(window)) + ")";
    console->restored_ = true;
    return nullptr;
  }
  wchar_t title[1024] = {};
  GetConsoleTitleW(title, 1024);
  console->title_ = title;
  GetConsoleCursorInfo(console->output_, &console->cursor_);

  // A screen buffer of our own, the size of the window, keeps the user's
  // screen as it was; where the console has only one, ours is the user's.
  console->screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (console->screen_ != INVALID_HANDLE_VALUE) {
    COORD size = {static_cast<SHORT>(width_of(window)), static_cast<SHORT>(height_of(window))};
    SetConsoleScreenBufferSize(console->screen_, size);
    if (!SetConsoleActiveScreenBuffer(console->screen_)) {
      CloseHandle(console->screen_);
      console->screen_ = INVALID_HANDLE_VALUE;
    }
  }
  if (console->screen_ == INVALID_HANDLE_VALUE) console->screen_ = console->output_;

  // Keys as events, Ctrl-C among them (the character 3, DOS's Ctrl-C; only
  // Ctrl-Break still goes to the control handler), resizes reported, no
  // line editing or echo; output placed, not interpreted.
  SetConsoleMode(console->input_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleMode(console->screen_, 0);
  SetConsoleTitleW(L"MS-DOS");
  console->cells_.resize(screen_columns * screen_rows);
  console->centre();
  return console;
}

ConsoleScreen::~ConsoleScreen() { restore(); }

DWORD ConsoleScreen::events_waiting() {
  ++input_questions_;
  DWORD count = 0;
  return GetNumberOfConsoleInputEvents(input_, &count) ? count : 0;
}

void ConsoleScreen::restore() {
  if (restored_) return;
  restored_ = true;
  if (screen_ != output_) {
    SetConsoleActiveScreenBuffer(output_);
    CloseHandle(screen_);
    screen_ = output_;
  }
  SetConsoleCursorInfo(output_, &cursor_);
  SetConsoleMode(output_, output_mode_);
  SetConsoleMode(input_, input_mode_);
  FlushConsoleInputBuffer(input_);
  SetConsoleTitleW(title_.c_str());
}

void ConsoleScreen::centre() {
  SMALL_RECT window;
  if (!window_of(screen_, &window)) return;
  int left = window.Left + (width_of(window) > screen_columns ? (width_of(window) - screen_columns) / 2 : 0);
  int top = window.Top + (height_of(window) > screen_rows ? (height_of(window) - screen_rows) / 2 : 0);
  origin_ = {static_cast<SHORT>(left), static_cast<SHORT>(top)};
}

void ConsoleScreen::resized() {
  // Everything around the screen is cleared once, then drawn anew.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(screen_, &info)) {
    DWORD written = 0;
    DWORD count = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    FillConsoleOutputCharacterW(screen_, L' ', count, {0, 0}, &written);
    FillConsoleOutputAttribute(screen_, 0x07, count, {0, 0}, &written);
  }
  centre();
  shown_generation_ = ~0ull;
}

void ConsoleScreen::present(const ScreenBuffer& screen, bool force) {
  if (restored_) return;
  if (force || screen.generation() != shown_generation_) {
    const int rows = screen.rows() < screen_rows ? screen.rows() : screen_rows;
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < screen_columns; ++col) {
        CHAR_INFO& cell = cells_[row * screen_columns + col];
        cell.Char.UnicodeChar = static_cast<WCHAR>(cp437_to_unicode(screen.char_at(row, col)));
        cell.Attributes = console_attribute(screen.attr_at(row, col), monochrome_);
      }
    }
    SMALL_RECT region = {origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + screen_columns - 1),
                         static_cast<SHORT>(origin_.Y + screen_rows - 1)};
    WriteConsoleOutputW(screen_, cells_.data(), {screen_columns, screen_rows}, {0, 0}, &region);
    shown_generation_ = screen.generation();
  }
  int shape = !screen.cursor_visible ? 0 : screen.cursor_shape == CursorShape::block ? 2 : 1;
  if (force || shape != shown_cursor_) {
    CONSOLE_CURSOR_INFO info = {static_cast<DWORD>(shape == 2 ? 100 : 15), shape != 0};
    SetConsoleCursorInfo(screen_, &info);
    shown_cursor_ = shape;
  }
  if (force || screen.cursor_row != shown_row_ || screen.cursor_col != shown_col_) {
    COORD at = {static_cast<SHORT>(origin_.X + screen.cursor_col), static_cast<SHORT>(origin_.Y + screen.cursor_row)};
    SetConsoleCursorPosition(screen_, at);
    shown_row_ = screen.cursor_row;
    shown_col_ = screen.cursor_col;
  }
}

void ConsoleScreen::bell() {
  // The bell of the user's console; with processed output it only sounds.
  DWORD written = 0;
  DWORD mode = 0;
  GetConsoleMode(screen_, &mode);
  SetConsoleMode(screen_, mode | ENABLE_PROCESSED_OUTPUT);
  WriteConsoleW(screen_, L"\a", 1, &written, nullptr);
  SetConsoleMode(screen_, mode);
}
