// The machine the dialog tests run the dialogs on: a headless screen, a
// keyboard buffer the test fills, virtual time, a screen log to read the
// tones and the frames of a wait from, and an exit that throws.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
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
#include "testing.h"

struct ProgramExit {
  int status;
};

// One screen dump of the log: its event ("key", "delay", "exit 0"...), its
// time, and the cells as code points and attributes.
struct ScreenDump {
  std::string event;
  uint64_t at_ms = 0;
  std::vector<std::u32string> chars;
  std::vector<std::vector<int>> attrs;
  int cursor_row = -1, cursor_col = -1;
  bool cursor_shown = false;
  char32_t ch(int row, int col) const { return chars.at(row).at(col); }
  int attr(int row, int col) const { return attrs.at(row).at(col); }
  // The cells of a row from col on as UTF-32, for comparing with text.
  std::u32string text(int row, int col, int length) const {
    return chars.at(row).substr(col, length);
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
    machine::set_exit_hook([](int status) { throw ProgramExit{status}; });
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

  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(log_path_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<LoggedTone> tones() const {
    std::vector<LoggedTone> out;
    for (const std::string& line : log_lines()) {
      LoggedTone tone{};
      if (std::sscanf(line.c_str(), "--- tone %u Hz %u ms", &tone.hertz, &tone.ms) == 2)
        out.push_back(tone);
    }
    return out;
  }
  int bells() const {
    int count = 0;
    for (const std::string& line : log_lines()) count += line.rfind("--- bell", 0) == 0;
    return count;
  }
  std::vector<ScreenDump> dumps() const;
  // The screen as it stands, in the form of a dump.
  static ScreenDump live() {
    ScreenDump dump;
    dump.event = "live";
    for (int row = 0; row < screen().rows(); ++row) {
      std::u32string chars;
      std::vector<int> attrs;
      for (int col = 0; col < ScreenBuffer::columns; ++col) {
        chars += cp437_to_unicode(screen().char_at(row, col));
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
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.status;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  static inline int exit_depth = -1;
  static inline int abort_depth = -1;
  static inline int abort_calls = 0;

 private:
  std::string log_path_;
};

inline std::u32string decode_utf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    out += cp;
    i += 1 + extra;
  }
  return out;
}

inline std::vector<ScreenDump> DialogsTest::dumps() const {
  std::vector<ScreenDump> out;
  std::vector<std::string> lines = log_lines();
  const int rows = screen().rows();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("=== ", 0) != 0) continue;
    ScreenDump dump;
    const std::string& header = lines[i];
    size_t at = header.find(" at ");
    dump.event = header.substr(4, at == std::string::npos ? std::string::npos : at - 4);
    if (at != std::string::npos) dump.at_ms = std::strtoull(header.c_str() + at + 4, nullptr, 10);
    if (size_t cur = header.find(" cursor "); cur != std::string::npos) {
      std::sscanf(header.c_str() + cur, " cursor %d,%d", &dump.cursor_row, &dump.cursor_col);
      dump.cursor_shown = header.find(" shown", cur) != std::string::npos;
    }
    if (i + 2 * rows >= lines.size() + 1) break;
    for (int r = 0; r < rows; ++r) dump.chars.push_back(decode_utf8(lines[i + 1 + r]));
    for (int r = 0; r < rows; ++r) {
      const std::string& hex = lines[i + 1 + rows + r];
      std::vector<int> row;
      for (size_t k = 0; k + 1 < hex.size(); k += 2) row.push_back(std::stoi(hex.substr(k, 2), nullptr, 16));
      dump.attrs.push_back(row);
    }
    out.push_back(std::move(dump));
    i += 2 * rows;
  }
  return out;
}
