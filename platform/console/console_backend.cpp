// The console backend: the emulated PC screen and keyboard in a Windows
// console, through the Win32 console API.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "backend.h"
#include "console_backend.h"
#include "console_keys.h"
#include "console_screen.h"
#include "dos_work_files.h"
#include "keyboard.h"
#include "keys.h"
#include "machine_state.h"
#include "program_name.h"
#include "screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Between waits the screen is sent at most this often, so a job that
// polls the keyboard after every small block is not held up by drawing.
constexpr auto present_interval = std::chrono::milliseconds(16);
// How long one wait for input lasts before the break flag is looked at
// again (the break's event usually cuts it short anyway).
constexpr DWORD wait_slice_ms = 100;
// A job that polls the keyboard after every block asks the console at most
// this often: each question is a round trip to the console (about 0.3 ms
// under wine, far more than a block), and a key typed waits no longer
// than a blink. The break is seen at every poll all the same.
constexpr auto input_interval = std::chrono::milliseconds(1);

// The console in use, for the control handler and the crash filter,
// which run where the backend object cannot be reached.
std::atomic<ConsoleScreen*> g_console{nullptr};
std::atomic<bool> g_break{false};
HANDLE g_break_event = nullptr;

// Ctrl-Break is the PC's break (Ctrl-C typed is a key: the console's
// input is not processed; a Ctrl-C event can then only come from another
// program, as SIGINT does on POSIX, and is the break too); closing the
// console, logging off and shutting down end the program as SIGHUP and
// SIGTERM do on POSIX: the console put back and the work files removed
// first.
BOOL WINAPI on_control(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    g_break = true;
    if (g_break_event != nullptr) SetEvent(g_break_event);
    return TRUE;
  }
  if (ConsoleScreen* console = g_console.load()) console->restore();
  dos_work_files::on_terminating_signal(SIGTERM);
  return FALSE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
  if (ConsoleScreen* console = g_console.load()) console->restore();
  return EXCEPTION_CONTINUE_SEARCH;
}

void restore_at_exit() {
  if (ConsoleScreen* console = g_console.load()) console->restore();
}

class ConsoleBackend final : public Backend {
 public:
  explicit ConsoleBackend(std::unique_ptr<ConsoleScreen> console)
      : console_(std::move(console)), start_(Clock::now()), last_present_(start_),
        last_input_(start_ - input_interval) {
    g_console = console_.get();
  }
  ~ConsoleBackend() override { close(); }

  int video_mode() const override { return console_->monochrome() ? 7 : 3; }
  int rows() const override { return ConsoleScreen::screen_rows; }

  void poll_keys(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    Clock::time_point now = Clock::now();
    if (now - last_present_ >= present_interval) present(screen);
    if (now - last_input_ >= input_interval) {
      take_input(0, screen);
      last_input_ = now;
    }
    hand_over(keys);
  }

  void wait_for_key(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    present(screen);
    hand_over(keys);
    while (keys.empty() && open_) {
      take_input(wait_slice_ms, screen);
      hand_over(keys);
    }
  }

  void delay(unsigned milliseconds, const ScreenBuffer& screen) override {
    present(screen);
    pass_time(milliseconds, screen);
  }

  void tone(unsigned /*hertz*/, unsigned milliseconds, const ScreenBuffer& screen) override {
    // The console has no speaker of its own: silent, but it takes its time.
    present(screen);
    pass_time(milliseconds, screen);
  }

  void bell(const ScreenBuffer& screen) override {
    present(screen);
    if (open_) console_->bell();
  }

  uint64_t now_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }

  void shutdown(int /*status*/, const ScreenBuffer& screen) override {
    present(screen);
    close();
  }

 private:
  void close() {
    if (!open_) return;
    open_ = false;
    console_->restore();
    g_console = nullptr;
  }

  void present(const ScreenBuffer& screen) {
    console_->present(screen);
    last_present_ = Clock::now();
  }

  // Reads the console's events (waiting up to timeout_ms for the first),
  // redraws after a resize, and keeps the keys until the program asks.
  void take_input(DWORD timeout_ms, const ScreenBuffer& screen) {
    if (!open_) return;
    HANDLE waits[] = {console_->input(), g_break_event};
    if (timeout_ms > 0 && !g_break) WaitForMultipleObjects(2, waits, FALSE, timeout_ms);
    while (console_->events_waiting() > 0) {
      INPUT_RECORD records[64];
      DWORD got = 0;
      if (!ReadConsoleInputW(console_->input(), records, 64, &got) || got == 0) break;
      for (DWORD i = 0; i < got; ++i) take_record(records[i], screen);
    }
  }

  void take_record(const INPUT_RECORD& record, const ScreenBuffer& screen) {
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      console_->resized();
      console_->present(screen, true);
      return;
    }
    if (record.EventType != KEY_EVENT) return;
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    ConsoleKey key;
    key.down = event.bKeyDown != 0;
    key.virtual_key = event.wVirtualKeyCode;
    key.scan_code = event.wVirtualScanCode;
    key.character = static_cast<char16_t>(event.uChar.UnicodeChar);
    key.modifiers = event.dwControlKeyState;
    uint16_t code = 0;
    if (!bios_code_for(key, &code)) return;
    for (WORD n = 0; n < (event.wRepeatCount > 0 ? event.wRepeatCount : 1); ++n) pending_.push_back(code);
  }

  void hand_over(KeyboardBuffer& keys) {
    // The break leaves 0000h in the BIOS buffer.
    if (g_break.exchange(false)) {
      ResetEvent(g_break_event);
      pending_.push_back(key::ctrl_break);
    }
    // Ctrl-C goes ahead of the keys typed before it, so it acts at once,
    // as on the terminal.
    for (uint16_t code : pending_) {
      if (code == key::ctrl_c) keys.type_first(code);
      else keys.push(code);
    }
    pending_.clear();
  }

  // Lets the time pass while still watching the console: a resize is
  // redrawn, keys typed meanwhile wait for the program.
  void pass_time(unsigned milliseconds, const ScreenBuffer& screen) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !open_) break;
      if (g_break) {
        Sleep(static_cast<DWORD>(left));
        continue;
      }
      take_input(static_cast<DWORD>(left), screen);
    }
  }

  std::unique_ptr<ConsoleScreen> console_;
  bool open_ = true;
  Clock::time_point start_, last_present_;
  // When the console's input was last read; the first poll reads it.
  Clock::time_point last_input_;
  std::deque<uint16_t> pending_;
};

}  // namespace

std::unique_ptr<Backend> make_console_backend(std::unique_ptr<ConsoleScreen> console) {
  static bool handlers_installed = false;
  if (!handlers_installed) {
    handlers_installed = true;
    g_break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    std::atexit(restore_at_exit);
  }
  return std::make_unique<ConsoleBackend>(std::move(console));
}

// The real display on Windows is the console.
std::unique_ptr<Backend> make_terminal_backend() {
  // NO_COLOR set and not empty: the monochrome adapter.
  const char* no_color = std::getenv("NO_COLOR");
  bool monochrome = no_color != nullptr && *no_color != '\0';
  std::string error;
  std::unique_ptr<ConsoleScreen> console = ConsoleScreen::open(monochrome, &error);
  if (!console) {
    std::fprintf(stderr, "%s: %s\n", machine::program_name(), error.c_str());
    std::exit(1);
  }
  return make_console_backend(std::move(console));
}
