// The machine the dialog tests run the dialogs on: a headless screen, a
// keyboard buffer the test fills, virtual time, a screen log to read the
// tones and the frames of a wait from, and an exit that throws.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend.h"
#include "cp437.h"
#include "dialogs.h"
#include "dos.h"
#include "keyboard.h"
#include "keys.h"
#include "kit.h"
#include "machine.h"
#include "screen.h"
#include "support/files.h"
#include "support/program_exit.h"
#include "support/screen_log.h"
#include "test_hooks.h"
#include "testing.h"

using test_support::ProgramExit;

// One screen dump of the log (its event "key", "delay", "exit 0"..., the
// cursor, the cells), whose texts compare as UTF-32: the dialogs' tests
// write the box characters as code points.
struct ScreenDump : test_support::ScreenDump {
  ScreenDump() = default;
  explicit ScreenDump(test_support::ScreenDump dump) : test_support::ScreenDump(std::move(dump)) {}
  // The cells of a row from col on as UTF-32, for comparing with text.
  std::u32string text(int row, int col, int length) const {
    const size_t size = chars.at(row).size();
    if (static_cast<size_t>(col) > size) throw std::out_of_range("column past the row");
    std::u32string out;
    for (size_t c = col; c < size && c < static_cast<size_t>(col) + length; ++c) out += ch(row, static_cast<int>(c));
    return out;
  }
};

struct LoggedTone {
  unsigned hertz, ms;
};

inline std::u32string u32(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { start(nullptr); }
  void TearDown() override {
    machine::set_exit_hook(nullptr);
    machine::reset();
    dialogs_reset();
    unsetenv("DOS_KEYS");
    unsetenv("DOS_SCREEN_LOG_FRAMES");
    std::remove(log_path_.c_str());
  }

  // A fresh machine; script is DOS_KEYS for the run (nullptr: none).
  void start(const char* script, bool log_frames = false) {
    setenv("DOS_SCREEN", "headless", 1);
    if (script)
      setenv("DOS_KEYS", script, 1);
    else
      unsetenv("DOS_KEYS");
    if (log_frames)
      setenv("DOS_SCREEN_LOG_FRAMES", "1", 1);
    else
      unsetenv("DOS_SCREEN_LOG_FRAMES");
    if (log_path_.empty()) {
      char name[] = "/tmp/dialogs_test_log_XXXXXX";
      int fd = mkstemp(name);
      if (fd >= 0) close(fd);
      log_path_ = name;
    }
    setenv("DOS_SCREEN_LOG", log_path_.c_str(), 1);
    machine::reset();
    dialogs_reset();
    kit_video_init();
    test_support::exit_by_exception();
    exit_depth = abort_depth = -1;
    abort_calls = 0;
    use_selmask();
  }

  static void use_selmask() {
    dialog_settings = DialogSettings{};
    dialog_settings.installer = false;
    dialog_settings.normal_exit = [] { exit_depth = exploding_depth(); dos_exit(0); };
    dialog_settings.quit = confirm_quit;
  }
  static void use_installer() {
    dialog_settings = DialogSettings{};
    dialog_settings.installer = true;
    dialog_settings.normal_exit = [] { exit_depth = exploding_depth(); dos_exit(0); };
    // The installer's abort never returns; the stand-in notes how many
    // dialogs were still open and ends the run as the abort box would.
    dialog_settings.quit = [] {
      ++abort_calls;
      abort_depth = exploding_depth();
      dos_exit(0);
    };
    dialog_settings.help_title = "  Installation  Help  ";
  }

  static void press(std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) machine::keyboard().push(code);
  }
  static void type(const std::string& text) {
    for (unsigned char c : text) machine::keyboard().push(key::for_char(c));
  }
  static uint64_t now() { return machine::backend().now_ms(); }
  static ScreenBuffer& screen() { return machine::screen(); }
  static std::vector<uint8_t> cells() {
    const ScreenBuffer& s = screen();
    return std::vector<uint8_t>(s.bytes(), s.bytes() + s.byte_count());
  }
  // The characters of a screen row, as code page 437 bytes.
  static std::string screen_text(int row, int col, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>(screen().char_at(row, col + i));
    return out;
  }

  test_support::ScreenLog log() const { return test_support::parse_screen_log(test_support::read_file(log_path_)); }
  std::vector<LoggedTone> tones() const {
    std::vector<LoggedTone> out;
    for (const std::string& note : log().notes) {
      LoggedTone tone{};
      if (std::sscanf(note.c_str(), "tone %u Hz %u ms", &tone.hertz, &tone.ms) == 2) out.push_back(tone);
    }
    return out;
  }
  int bells() const {
    int count = 0;
    for (const std::string& note : log().notes) count += note.rfind("bell", 0) == 0;
    return count;
  }
  std::vector<ScreenDump> dumps() const {
    std::vector<ScreenDump> out;
    for (test_support::ScreenDump& dump : log().dumps) out.emplace_back(std::move(dump));
    return out;
  }
  // The screen as it stands, in the form of a dump.
  static ScreenDump live() {
    ScreenDump dump;
    dump.event = "live";
    for (int row = 0; row < screen().rows(); ++row) {
      std::vector<std::string> chars;
      std::vector<int> attrs;
      for (int col = 0; col < ScreenBuffer::columns; ++col) {
        chars.emplace_back();
        append_utf8(chars.back(), cp437_to_unicode(screen().char_at(row, col)));
        attrs.push_back(screen().attr_at(row, col));
      }
      dump.chars.push_back(chars);
      dump.attrs.push_back(attrs);
    }
    return dump;
  }
  // The last dump of an event that starts with prefix ("key", "exit").
  ScreenDump last_dump(const std::string& prefix) const {
    ScreenDump found;
    for (ScreenDump& dump : dumps())
      if (dump.event.rfind(prefix, 0) == 0) found = dump;
    return found;
  }

  // Runs f, which must end the program; gives the exit status.
  template <typename F>
  static int exit_status_of(F f) {
    std::optional<int> status = test_support::run_to_exit(f);
    if (!status) ADD_FAILURE() << "the program did not end";
    return status.value_or(-1);
  }

  static inline int exit_depth = -1;
  static inline int abort_depth = -1;
  static inline int abort_calls = 0;

 private:
  std::string log_path_;
};
