// The headless backend: keys from DOS_KEYS, virtual time, and a log of
// screen dumps (DOS_SCREEN_LOG) instead of a display.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "cp437.h"
#include "dos_settings.h"
#include "dos_work_files.h"
#include "key_script.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "screen.h"

namespace {

// A program that asks for the keyboard this many times in a row, and for
// this long, with no other DOS work between its polls, while its screen
// stays the same and no key can come is waiting for a key, not working:
// the time is the host's, as virtual time stands still between polls, and
// long enough that a job whose screen moves only now and then is never
// taken for a wait; a job that reads or writes between its polls never
// is, however long a read is held up.
constexpr int idle_polls_before_wait = 1000;
constexpr auto idle_time_before_wait = std::chrono::seconds(1);

// SIGINT is the PC's Ctrl-Break, as on the terminal: the handler only
// notes it, and the next keyboard poll or wait hands it to the program,
// whose break handling then acts (selmask keeps its partial work file and
// ends with status 0; the installer marks the run interrupted).
volatile sig_atomic_t g_break = 0;

void on_interrupt(int) {
  g_break = 1;
  std::signal(SIGINT, on_interrupt);  // the Windows runtime resets it
}

// A SIGINT ignored when the program started (a job started in the
// background by a shell without job control) stays ignored.
void take_interrupt_as_break() {
  g_break = 0;
  if (std::signal(SIGINT, on_interrupt) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
}

int env_int(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::atoi(text);
}

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend() {
    dos_work_files::handle_terminating_signals();
    take_interrupt_as_break();
    // Both were checked at start (25 to 60 rows; mode 3 or 7).
    rows_ = env_int("DOS_SCREEN_ROWS", 25);
    mode_ = env_int("DOS_SCREEN_MODE", 3) == 7 ? 7 : 3;
    const char* frames = std::getenv("DOS_SCREEN_LOG_FRAMES");
    log_frames_ = frames && *frames && std::strcmp(frames, "0") != 0;
    if (const char* keys = std::getenv("DOS_KEYS")) {
      std::string error;
      auto steps = parse_key_script(keys, &error);
      if (!steps) refuse_setting("DOS_KEYS is not a key script: " + error);
      script_ = std::move(*steps);
    }
    if (const char* path = std::getenv("DOS_SCREEN_LOG"); path && *path) {
      log_path_ = path;
      log_ = std::fopen(path, "wb");
      if (!log_) {
        refuse_setting(std::string("DOS_SCREEN_LOG names ") + path + ", which cannot be written (" +
                       std::strerror(errno) + ")");
      }
    }
  }
  ~HeadlessBackend() override {
    if (log_) std::fclose(log_);
  }

  int video_mode() const override { return mode_; }
  int rows() const override { return rows_; }

  void poll_keys(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    take_break(keys);
    release_keys(keys, screen);
    if (!keys.empty() || screen.generation() != seen_generation_ || machine::work_count() != seen_work_) {
      seen_generation_ = screen.generation();
      seen_work_ = machine::work_count();
      busy();
      return;
    }
    // Past the count the clock is read at every 64th poll only: a job
    // that polls between small blocks would spend a good part of its
    // time reading it.
    if (++idle_polls_ < idle_polls_before_wait || idle_polls_ % 64 != 0 ||
        std::chrono::steady_clock::now() - idle_since_ < idle_time_before_wait)
      return;
    // Only the script can bring a key, and it is used up or waits for a
    // text that a program which merely polls will never draw.
    dump("wait", screen);
    exhausted();
  }

  void wait_for_key(KeyboardBuffer& keys, const ScreenBuffer& screen) override {
    take_break(keys);
    release_keys(keys, screen);
    busy();
    dump("key", screen);
    if (keys.empty()) exhausted();
  }

  void delay(unsigned milliseconds, const ScreenBuffer& screen) override {
    write_log("--- delay " + std::to_string(milliseconds) + " ms at " + std::to_string(clock_) + " ms\n");
    clock_ += milliseconds;
    busy();
    if (log_frames_) dump("delay", screen);
  }

  void tone(unsigned hertz, unsigned milliseconds, const ScreenBuffer&) override {
    write_log("--- tone " + std::to_string(hertz) + " Hz " + std::to_string(milliseconds) + " ms at " +
              std::to_string(clock_) + " ms\n");
    clock_ += milliseconds;
    busy();
  }

  void bell(const ScreenBuffer&) override {
    write_log("--- bell at " + std::to_string(clock_) + " ms\n");
    busy();
  }

  uint64_t now_ms() const override { return clock_; }

  void shutdown(int status, const ScreenBuffer& screen) override {
    dump(("exit " + std::to_string(status)).c_str(), screen);
  }

 private:
  // Like the PC BIOS, the break empties the buffer and leaves 0000h in it.
  void take_break(KeyboardBuffer& keys) {
    if (!g_break) return;
    g_break = 0;
    keys.clear();
    keys.push(key::ctrl_break);
  }

  // Something other than an idle poll happened: the count starts again.
  void busy() {
    idle_polls_ = 0;
    idle_since_ = std::chrono::steady_clock::now();
  }

  // Types ahead every key up to the next Until whose text is not on the
  // screen yet, as far as the keyboard buffer has room: the rest waits in
  // the script, so no key of it is ever lost.
  void release_keys(KeyboardBuffer& keys, const ScreenBuffer& screen) {
    while (next_ < script_.size()) {
      const ScriptStep& step = script_[next_];
      if (!step.is_until) {
        if (keys.full()) return;
        keys.push(step.code);
        ++next_;
        continue;
      }
      if (screen.generation() == until_checked_generation_ && until_checked_step_ == next_) return;
      until_checked_generation_ = screen.generation();
      until_checked_step_ = next_;
      if (!screen.contains_text(step.until_text.c_str())) return;
      ++next_;
    }
  }

  [[noreturn]] void exhausted() {
    std::fputs("key script exhausted\n", stderr);
    machine::exit(124);
  }

  void dump(const char* event, const ScreenBuffer& screen) {
    if (!log_) return;
    std::string text;
    text += "=== " + std::string(event) + " at " + std::to_string(clock_) + " ms cursor " +
            std::to_string(screen.cursor_row) + "," + std::to_string(screen.cursor_col) +
            (screen.cursor_visible ? " shown" : " hidden") + "\n";
    for (int row = 0; row < screen.rows(); ++row) {
      for (int col = 0; col < ScreenBuffer::columns; ++col)
        append_utf8(text, cp437_to_unicode(screen.char_at(row, col)));
      text += '\n';
    }
    static const char hex_digits[] = "0123456789ABCDEF";
    for (int row = 0; row < screen.rows(); ++row) {
      for (int col = 0; col < ScreenBuffer::columns; ++col) {
        uint8_t attr = screen.attr_at(row, col);
        text += hex_digits[attr >> 4];
        text += hex_digits[attr & 15];
      }
      text += '\n';
    }
    write_log(text);
  }

  // Flushed at once: a test reads the log while the run goes on, and a
  // killed run keeps what it showed. A log that cannot be written (a full
  // disk) ends the run, which would otherwise go on and show nothing.
  void write_log(const std::string& text) {
    if (!log_) return;
    bool written = std::fwrite(text.data(), 1, text.size(), log_) == text.size();
    if (std::fflush(log_) == 0 && written) return;
    std::string reason = std::strerror(errno);
    std::fclose(log_);
    log_ = nullptr;  // the exit writes no more to it
    refuse_setting("DOS_SCREEN_LOG names " + log_path_ + ", which cannot be written (" + reason + ")");
  }

  int rows_ = 25;
  int mode_ = 3;
  bool log_frames_ = false;
  FILE* log_ = nullptr;
  std::string log_path_;
  std::vector<ScriptStep> script_;
  size_t next_ = 0;
  uint64_t until_checked_generation_ = ~0ull;
  size_t until_checked_step_ = ~size_t{0};
  uint64_t clock_ = 0;
  uint64_t seen_generation_ = ~0ull;
  uint64_t seen_work_ = ~0ull;
  int idle_polls_ = 0;
  std::chrono::steady_clock::time_point idle_since_ = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }
