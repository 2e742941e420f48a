// The terminal backend: the emulated PC screen and keyboard on the user's
// terminal, through curses.
#include <errno.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "backend.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "program_name.h"
#include "screen.h"
#include "terminal_input.h"
#include "terminal_keys.h"
#include "terminal_screen.h"
#include "terminal_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// The screen is sent at most this often, busy or waiting: about 60 times a
// second, so a job that draws after every small block is not held up by
// drawing, and every frame of an animation that pauses is still seen.
constexpr auto present_interval = std::chrono::milliseconds(16);
// A job that polls the keyboard after every block looks at the terminal
// at most this often: reading it costs a system call or two, far more
// than the block itself, and a key typed waits no longer than a blink.
constexpr auto input_interval = std::chrono::milliseconds(2);
// How long one wait for input lasts before the Ctrl-Break flag is looked
// at again (a signal usually cuts it short anyway).
constexpr int wait_slice_ms = 100;
// A program that keeps asking whether a key is waiting, with no other DOS
// work between its polls, while its screen has not changed for this long
// is idle in a polling loop (DOS programs wait that way): from then on
// each poll waits a little for input, so the loop does not burn a
// processor. A job that reads or writes between its polls is working,
// however long its screen stays the same (a stalled disk, a stop): it
// never naps.
constexpr auto idle_after = std::chrono::seconds(1);
constexpr int idle_nap_ms = 10;
// Keys typed into a full buffer ring the bell once for each burst: a drop
// this soon after the last one belongs to the same burst.
constexpr auto drop_burst = std::chrono::milliseconds(500);

[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", machine::program_name(), why.c_str());
  std::exit(1);
}

[[noreturn]] void refuse_size(int columns, int lines) {
  refuse("the terminal must be at least 80 columns by 25 rows (it is " + std::to_string(columns) + "x" +
         std::to_string(lines) + ")");
}

int milliseconds_until(Clock::time_point when) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return left <= 0 ? 0 : left > wait_slice_ms ? wait_slice_ms : static_cast<int>(left);
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(std::unique_ptr<TerminalScreen> terminal)
      : terminal_(std::move(terminal)),
        start_(Clock::now()),
        last_present_(start_ - present_interval),
        last_input_(start_ - input_interval),
        last_change_(start_),
        last_drop_(start_ - drop_burst) {}
  ~TerminalBackend() override { close(); }

  int video_mode() const override { return terminal_->depth() == ColourDepth::mono ? 7 : 3; }
  int rows() const override { return TerminalScreen::screen_rows; }

  void poll_keys(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    Clock::time_point now = Clock::now();
    if (now - last_present_ >= present_interval) present(screen);
    bool idle = idle_poll(keys, screen, now);
    // An idle program waits a little for input at every poll; a busy one
    // has the terminal read now and then.
    if (idle || now - last_input_ >= input_interval) {
      take_input(keys, idle ? idle_nap_ms : 0, screen);
      last_input_ = Clock::now();
    } else {
      notice_break(keys, screen);
    }
  }

  void wait_for_key(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    bool shown = false;
    for (;;) {
      notice_break(keys, screen);
      shown = shown || present_if_due(screen);
      if (!keys.empty() || !terminal_->is_open()) return;
      take_input(keys, shown ? wait_slice_ms : milliseconds_until(last_present_ + present_interval), screen);
    }
  }

  void delay(unsigned milliseconds, const ScreenBuffer& screen) override { pass_time(milliseconds, screen); }

  void tone(unsigned /*hertz*/, unsigned milliseconds, const ScreenBuffer& screen) override {
    // No speaker on a terminal: the tone is silent but takes its time.
    pass_time(milliseconds, screen);
  }

  void bell(const ScreenBuffer& screen) override {
    present_if_due(screen);
    ring();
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
    if (!terminal_->is_open()) return;
    terminal_->close();
    terminal_signals::uninstall();
  }

  void ring() {
    if (!terminal_->is_open()) return;
    terminal_->make_current();
    beep();
  }

  // True once the polls have gone on long enough with nothing changing
  // and nothing done between them.
  bool idle_poll(const KeyboardBuffer& keys, const ScreenBuffer& screen, Clock::time_point now) {
    if (!keys.empty() || screen.generation() != seen_generation_ || machine::work_count() != seen_work_) {
      seen_generation_ = screen.generation();
      seen_work_ = machine::work_count();
      last_change_ = now;
      return false;
    }
    return now - last_change_ >= idle_after;
  }

  void present(const ScreenBuffer& screen) {
    terminal_->present(screen);
    last_present_ = Clock::now();
  }

  bool present_if_due(const ScreenBuffer& screen) {
    if (Clock::now() - last_present_ < present_interval) return false;
    present(screen);
    return true;
  }

  // Reads what has come in (waiting up to timeout_ms for it), redraws
  // after a resize or a stop, and puts the keys in the buffer.
  void take_input(KeyboardBuffer& keys, int timeout_ms, const ScreenBuffer& screen) {
    burst_.clear();
    bool resized = reader_.read(*terminal_, timeout_ms, burst_);
    if (terminal_signals::take_continued()) {
      // Back from a stop: the terminal is ours again, and whatever was
      // written on it meanwhile is painted over.
      terminal_signals::program_modes_again();
      terminal_->resume();
      resized = true;
    }
    if (resized) {
      terminal_->resized();
      present(screen);
    }
    decoded_.clear();
    decode_terminal_input(burst_, decoded_);
    for (uint16_t code : decoded_) type(keys, code);
    // A Ctrl-Break noticed now came after the keys that were waiting to be
    // read: on a PC those were in the buffer already, which it empties.
    take_break(keys);
  }

  // Ctrl-C goes ahead of the keys typed before it, so it acts at once;
  // a key typed into a full buffer is lost, as on a PC, with one bell for
  // a burst of them.
  void type(KeyboardBuffer& keys, uint16_t code) {
    if (code == key::ctrl_c) {
      keys.type_first(code);
      return;
    }
    if (keys.type(code)) return;
    Clock::time_point now = Clock::now();
    if (now - last_drop_ >= drop_burst) ring();
    last_drop_ = now;
  }

  // A Ctrl-Break is noticed at once: the keys that came before it are
  // read first, for it to empty the buffer of them.
  void notice_break(KeyboardBuffer& keys, const ScreenBuffer& screen) {
    if (terminal_signals::break_pending()) take_input(keys, 0, screen);
  }

  // SIGINT is Ctrl-Break: like the PC BIOS, it empties the buffer and
  // leaves 0000h in it.
  void take_break(KeyboardBuffer& keys) {
    if (!terminal_signals::take_break()) return;
    keys.clear();
    keys.push(key::ctrl_break);
  }

  // Lets the time pass while still watching the terminal: the screen is
  // shown (when its turn has come), a resize is redrawn, and a key typed
  // ends the wait at once, as a silent tone must not hold up typing.
  void pass_time(unsigned milliseconds, const ScreenBuffer& screen) {
    KeyboardBuffer& keys = machine::keyboard();
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    bool shown = false;
    for (;;) {
      notice_break(keys, screen);
      shown = shown || present_if_due(screen);
      if (!keys.empty() || !terminal_->is_open() || Clock::now() >= deadline) return;
      Clock::time_point until = shown ? deadline : std::min(deadline, last_present_ + present_interval);
      take_input(keys, milliseconds_until(until), screen);
    }
  }

  std::unique_ptr<TerminalScreen> terminal_;
  Clock::time_point start_, last_present_;
  // When the terminal's input was last read; the first poll reads it.
  Clock::time_point last_input_;
  // When a poll last saw a key, a changed screen or work done since the
  // poll before.
  Clock::time_point last_change_;
  Clock::time_point last_drop_;
  TerminalInputReader reader_;
  std::vector<TerminalInput> burst_;
  std::vector<uint16_t> decoded_;
  uint64_t seen_generation_ = ~0ull;
  uint64_t seen_work_ = ~0ull;
};

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
  std::setlocale(LC_ALL, "");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    refuse("the screen needs a terminal (standard input and output must be one)");
  // The size is checked before curses starts, which would switch to the
  // alternate screen at once.
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < TerminalScreen::screen_columns || size.ws_row < TerminalScreen::screen_rows))
    refuse_size(size.ws_col, size.ws_row);

  // curses sets the modes of, and writes to, the output side.
  terminal_signals::save_modes(STDOUT_FILENO);
  std::string error;
  // NO_COLOR's convention: set and not empty asks for no colour.
  const char* no_color = std::getenv("NO_COLOR");
  bool colour = no_color == nullptr || *no_color == '\0';
  std::unique_ptr<TerminalScreen> terminal = TerminalScreen::open(stdout, stdin, colour, &error);
  if (!terminal) refuse(error);
  // A terminal that did not tell its size to the ioctl above.
  int columns = terminal->columns(), lines = terminal->lines();
  if (columns < TerminalScreen::screen_columns || lines < TerminalScreen::screen_rows) {
    terminal->close();
    refuse_size(columns, lines);
  }
  terminal_signals::install(terminal->reset_sequence());
  return std::make_unique<TerminalBackend>(std::move(terminal));
}
