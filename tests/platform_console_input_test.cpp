// The console backend's keyboard, fed through the console's own input
// queue: Ctrl-C typed is DOS's Ctrl-C (the character 3, a key like any
// other), and a job that polls between blocks asks the console at most
// once a millisecond.
// Needs a console: tests/windows/run-wine-tests.sh runs it in a pane.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "backend.h"
#include "console_backend.h"
#include "console_screen.h"
#include "keyboard.h"
#include "screen.h"

namespace {

bool have_console() {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  CloseHandle(out);
  return true;
}

HANDLE console_input() {
  return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

INPUT_RECORD key_event(bool down, WORD virtual_key, WORD scan, wchar_t character, DWORD state) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.wVirtualScanCode = scan;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

class ConsoleInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_console()) GTEST_SKIP() << "no console here";
    backend_ = make_terminal_backend();
    input_ = console_input();
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    FlushConsoleInputBuffer(input_);
  }
  void TearDown() override {
    if (backend_) backend_->shutdown(0, screen_);
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
  }
  void type(const INPUT_RECORD* records, DWORD count) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input_, records, count, &written));
    ASSERT_EQ(written, count);
  }
  std::unique_ptr<Backend> backend_;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  ScreenBuffer screen_;
  KeyboardBuffer keys_;
};

// Ctrl held, C pressed: the character 3 with its scan code, as the
// terminal gives it; then a letter after it, to show nothing was lost.
TEST_F(ConsoleInput, CtrlCIsTheKeyNotTheBreak) {
  const DWORD ctrl = LEFT_CTRL_PRESSED;
  const INPUT_RECORD records[] = {
      key_event(true, VK_CONTROL, 0x1D, 0, ctrl), key_event(true, 'C', 0x2E, 3, ctrl),
      key_event(false, 'C', 0x2E, 3, ctrl),       key_event(false, VK_CONTROL, 0x1D, 0, 0),
      key_event(true, 'X', 0x2D, 'x', 0),         key_event(false, 'X', 0x2D, 'x', 0),
  };
  type(records, sizeof records / sizeof records[0]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keys_.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    backend_->poll_keys(keys_, screen_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(keys_.size(), 2u);
  EXPECT_EQ(keys_.pop(), 0x2E03);
  EXPECT_EQ(keys_.pop(), 0x2D78);
}

// A job polls back to back, as the pass does between its blocks: the
// console is asked at most once a millisecond.
TEST_F(ConsoleInput, PollsAskTheConsoleAtMostOnceAMillisecond) {
  std::string error;
  std::unique_ptr<ConsoleScreen> owned = ConsoleScreen::open(false, &error);
  ASSERT_TRUE(owned) << error;
  ConsoleScreen* console = owned.get();
  backend_->shutdown(0, screen_);
  backend_ = make_console_backend(std::move(owned));
  const uint64_t before = console->input_questions();
  const int polls = 5000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < polls; ++i) backend_->poll_keys(keys_, screen_);
  auto elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const uint64_t asked = console->input_questions() - before;
  std::printf("%llu of %d polls asked the console, in %lld ms\n", static_cast<unsigned long long>(asked), polls,
              static_cast<long long>(elapsed_ms));
  EXPECT_GE(asked, 1u);
  EXPECT_LE(asked, static_cast<uint64_t>(elapsed_ms) + 1);
}

}  // namespace
