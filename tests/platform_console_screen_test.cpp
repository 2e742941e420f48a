// The console backend's screen read back from the console itself: the
// characters of code page 437 as their Unicode glyphs (the control range
// too), the attributes as they were written (which a terminal emulating
// the console may not show), the cursor, and the user's screen back
// afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "console_screen.h"
#include "screen.h"

namespace {

// A console for the test program, which ctest starts without one.
bool have_console() {
  if (GetConsoleWindow() != nullptr) return true;
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    CloseHandle(out);
    return true;
  }
  return AllocConsole() != 0;
}

std::vector<CHAR_INFO> read_cells(HANDLE buffer, COORD origin, int rows) {
  std::vector<CHAR_INFO> cells(80 * rows);
  SMALL_RECT region = {origin.X, origin.Y, static_cast<SHORT>(origin.X + 79), static_cast<SHORT>(origin.Y + rows - 1)};
  ReadConsoleOutputW(buffer, cells.data(), {80, static_cast<SHORT>(rows)}, {0, 0}, &region);
  return cells;
}

TEST(ConsoleScreen, CellsAndCursorAsWritten) {
  if (!have_console()) GTEST_SKIP() << "no console here";
  std::string error;
  std::unique_ptr<ConsoleScreen> console = ConsoleScreen::open(false, &error);
  if (!console) GTEST_SKIP() << error;

  ScreenBuffer screen;
  const struct {
    int col;
    uint8_t ch, attr;
    wchar_t glyph;
  } cells[] = {
      {0, 'A', 0x1F, L'A'},     {1, 0x01, 0x07, 0x263A},  // ☺
      {2, 0x10, 0x4E, 0x25BA},  // ►
      {3, 0xC9, 0x70, 0x2554},  // ╔
      {4, 0x84, 0x9E, 0x00E4},  // ä, blink dropped
      {5, 0x00, 0x07, L' '},    {6, 0xDB, 0x3C, 0x2588},  // █
  };
  for (const auto& c : cells) screen.put(3, c.col, c.ch, c.attr);
  screen.cursor_row = 3;
  screen.cursor_col = 7;
  console->present(screen, true);

  std::vector<CHAR_INFO> shown = read_cells(console->screen_handle(), console->origin(), 25);
  for (const auto& c : cells) {
    SCOPED_TRACE(c.col);
    const CHAR_INFO& cell = shown[3 * 80 + c.col];
    EXPECT_EQ(cell.Char.UnicodeChar, c.glyph);
    EXPECT_EQ(cell.Attributes & 0xFF, c.attr & 0x7F);
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console->screen_handle(), &info));
  EXPECT_EQ(info.dwCursorPosition.X, console->origin().X + 7);
  EXPECT_EQ(info.dwCursorPosition.Y, console->origin().Y + 3);
}

TEST(ConsoleScreen, MonochromeKeepsLightBrightAndReverse) {
  if (!have_console()) GTEST_SKIP() << "no console here";
  std::string error;
  std::unique_ptr<ConsoleScreen> console = ConsoleScreen::open(true, &error);
  if (!console) GTEST_SKIP() << error;
  ScreenBuffer screen;
  screen.put(0, 0, 'x', 0x1F);
  screen.put(0, 1, 'y', 0x30);
  console->present(screen, true);
  std::vector<CHAR_INFO> shown = read_cells(console->screen_handle(), console->origin(), 1);
  EXPECT_EQ(shown[0].Attributes & 0xFF, 0x0F);
  EXPECT_EQ(shown[1].Attributes & 0xFF, 0x70);
}

TEST(ConsoleScreen, TheUsersScreenAndModesComeBack) {
  if (!have_console()) GTEST_SKIP() << "no console here";
  HANDLE user = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(user, INVALID_HANDLE_VALUE);
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteConsoleOutputCharacterW(user, L"user text", 9, {0, 0}, &written);
  SetConsoleTitleW(L"before");
  DWORD input_mode = 0, output_mode = 0;
  GetConsoleMode(input, &input_mode);
  GetConsoleMode(user, &output_mode);
  {
    std::string error;
    std::unique_ptr<ConsoleScreen> console = ConsoleScreen::open(false, &error);
    if (!console) GTEST_SKIP() << error;
    ScreenBuffer screen;
    screen.fill(0xB0, 0x17);
    console->present(screen, true);
  }
  wchar_t text[10] = {};
  ReadConsoleOutputCharacterW(user, text, 9, {0, 0}, &written);
  EXPECT_EQ(std::wstring(text, 9), L"user text");
  wchar_t title[32] = {};
  GetConsoleTitleW(title, 32);
  EXPECT_EQ(std::wstring(title), L"before");
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  EXPECT_EQ(mode, input_mode);
  GetConsoleMode(user, &mode);
  EXPECT_EQ(mode, output_mode);
  CloseHandle(user);
  CloseHandle(input);
}

}  // namespace
