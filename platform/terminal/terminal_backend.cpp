// The terminal backend: the emulated PC screen and keyboard on the user's
// terminal, through curses.
#include <errno.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "backend.h"
#include "keyboard.h"
#include "keys.h"
#include "machine_state.h"
#include "screen.h"
#include "terminal_input.h"
#include "terminal_keys.h"
#include "terminal_screen.h"
#include "terminal_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// Between waits the screen is sent at most this often, so a job that
// polls the keyboard after every small block is not held up by drawing.
constexpr auto kPresentInterval = std::chrono::milliseconds(16);
// A job that polls the keyboard after every block looks at the terminal
// at most this often: reading it costs a system call or two, far more
// than the block itself, and a key typed waits no longer than a blink.
constexpr auto kInputInterval = std::chrono::milliseconds(2);
// How long one wait for input lasts before the Ctrl-Break flag is looked
// at again (a signal usually cuts it short anyway).
constexpr int kWaitSliceMs = 100;
// A program that asks whether a key is waiting this many times in a row
// while its screen stays the same and it touches no file is idle in a
// polling loop (DOS programs wait that way): from then on each poll waits
// a little for input, so the loop does not burn a processor.
constexpr int kIdlePollsBeforeNap = 50;
constexpr int kIdleNapMs = 10;

const char* program_name() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#else
  return getprogname();
#endif
}

[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program_name(), why.c_str());
  std::exit(1);
}

[[noreturn]] void refuse_size(int columns, int lines) {
  refuse("the terminal must be at least 80 columns by 25 rows (it is " + std::to_string(columns) + "x" +
         std::to_string(lines) + ")");
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(std::unique_ptr<TerminalScreen> terminal)
      : terminal_(std::move(terminal)),
        start_(Clock::now()),
        last_present_(start_),
        last_input_(start_ - kInputInterval) {}
  ~TerminalBackend() override { close(); }

  int video_mode() const override { return terminal_->depth() == ColourDepth::mono ? 7 : 3; }
  int rows() const override { return TerminalScreen::kRows; }

  void poll_keys(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    Clock::time_point now = Clock::now();
    if (now - last_present_ >= kPresentInterval) present(screen);
    bool idle = idle_poll(keys, screen);
    // An idle program waits a little for input at every poll; a busy one
    // has the terminal read now and then.
    if (idle || now - last_input_ >= kInputInterval) {
      take_input(idle ? kIdleNapMs : 0, screen);
      last_input_ = Clock::now();
    }
    hand_over(keys);
  }

  void wait_for_key(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    present(screen);
    hand_over(keys);
    while (keys.empty() && terminal_->is_open()) {
      take_input(kWaitSliceMs, screen);
      hand_over(keys);
    }
  }

  void delay(unsigned milliseconds, const ScreenBuffer& screen) override {
    present(screen);
    pass_time(milliseconds, screen);
  }

  void tone(unsigned /*hertz*/, unsigned milliseconds, const ScreenBuffer& screen) override {
    // No speaker on a terminal: the tone is silent but takes its time.
    present(screen);
    pass_time(milliseconds, screen);
  }

  void bell(const ScreenBuffer& screen) override {
    present(screen);
    if (terminal_->is_open()) {
      terminal_->make_current();
      beep();
    }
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

  // True once the polls have been idle long enough to wait a little.
  bool idle_poll(const KeyboardBuffer& keys, const ScreenBuffer& screen) {
    uint64_t activity = machine::activity_count();
    if (!keys.empty() || activity != seen_activity_ || screen.generation() != seen_generation_) {
      seen_activity_ = activity;
      seen_generation_ = screen.generation();
      idle_polls_ = 0;
      return false;
    }
    if (idle_polls_ < kIdlePollsBeforeNap) ++idle_polls_;
    return idle_polls_ >= kIdlePollsBeforeNap;
  }

  void present(const ScreenBuffer& screen) {
    terminal_->present(screen);
    last_present_ = Clock::now();
  }

  // Reads what has come in (waiting up to timeout_ms for it), redraws
  // after a resize, and keeps the keys until the program asks for them.
  void take_input(int timeout_ms, const ScreenBuffer& screen) {
    burst_.clear();
    if (read_terminal_input(*terminal_, timeout_ms, burst_)) {
      terminal_->resized();
      present(screen);
    }
    decoded_.clear();
    decode_terminal_input(burst_, decoded_);
    pending_.insert(pending_.end(), decoded_.begin(), decoded_.end());
  }

  void hand_over(KeyboardBuffer& keys) {
    // SIGINT is Ctrl-Break, which the BIOS leaves in the buffer as 0000h.
    if (terminal_signals::take_break()) pending_.push_back(key::ctrl_break);
    for (uint16_t code : pending_) keys.push(code);
    pending_.clear();
  }

  // Lets the time pass while still watching the terminal: a resize is
  // redrawn, keys typed meanwhile wait for the program.
  void pass_time(unsigned milliseconds, const ScreenBuffer& screen) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !terminal_->is_open()) break;
      take_input(static_cast<int>(left), screen);
    }
  }

  std::unique_ptr<TerminalScreen> terminal_;
  Clock::time_point start_, last_present_;
  // When the terminal's input was last read; the first poll reads it.
  Clock::time_point last_input_;
  std::vector<TerminalInput> burst_;
  std::vector<uint16_t> decoded_;
  std::deque<uint16_t> pending_;
  uint64_t seen_activity_ = ~0ull;
  uint64_t seen_generation_ = ~0ull;
  int idle_polls_ = 0;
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
      (size.ws_col < TerminalScreen::kColumns || size.ws_row < TerminalScreen::kRows))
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
  if (columns < TerminalScreen::kColumns || lines < TerminalScreen::kRows) {
    terminal->close();
    refuse_size(columns, lines);
  }
  terminal_signals::install(terminal->reset_sequence());
  return std::make_unique<TerminalBackend>(std::move(terminal));
}
