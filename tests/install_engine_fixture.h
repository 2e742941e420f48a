// The machine the copy engine and the AUTOEXEC.BAT tests run the
// installer's steps on: host folders as DOS drives (optionally small tmpfs
// mounts that fill up or are read-only), a headless screen with a key
// script, an exit that throws, and the screen and its log to read back.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "dos.h"
#include "install.h"
#include "keyboard.h"
#include "kit.h"
#include "machine.h"
#include "screen.h"
#include "support/files.h"
#include "support/program_exit.h"
#include "support/screen_log.h"
#include "test_hooks.h"
#include "testing.h"

namespace install_engine {

namespace fs = std::filesystem;

using test_support::ProgramExit;

using test_support::read_file;
using test_support::write_file;

// The bytes of a file compared with what they should be; a mismatch
// names the sizes and the first differing offset rather than the bytes.
inline ::testing::AssertionResult has_bytes(const fs::path& path, const std::string& expected) {
  std::error_code error;
  if (!fs::exists(path, error)) return ::testing::AssertionFailure() << path << " does not exist";
  std::string actual = read_file(path);
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, "
                                       << expected.size() << " expected; first difference at "
                                       << at;
}

// A file of n bytes whose every block differs, so a misplaced block shows.
inline std::string pattern(size_t n, unsigned seed = 1) {
  std::string bytes(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 23);
  }
  return bytes;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.root();
    drive_c_ = root_ / "c";
    drive_d_ = root_ / "d";
    fs::create_directories(drive_c_);
    fs::create_directories(drive_d_);
    log_path_ = root_ / "screen.log";
    for (const char* name : {"DOS_DRIVE_A", "DOS_DRIVE_B", "DOS_PATH", "DOS_KEYS"}) unsetenv(name);
    setenv("DOS_SCREEN", "headless", 1);
    setenv("DOS_DRIVE_C", drive_c_.c_str(), 1);
    setenv("DOS_DRIVE_D", drive_d_.c_str(), 1);
    setenv("DOS_SCREEN_LOG", log_path_.c_str(), 1);
  }

  void TearDown() override {
    machine::set_exit_hook(nullptr);
    machine::reset();
    dialogs_reset();
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) test_support::unmount(*it);
    for (const char* name : {"DOS_DRIVE_A", "DOS_DRIVE_B", "DOS_DRIVE_C", "DOS_DRIVE_D",
                             "DOS_PATH", "DOS_KEYS", "DOS_SCREEN_LOG"})
      unsetenv(name);
  }

  // Makes dir a tmpfs with the options (e.g. "size=64k"); false when
  // mounting is not allowed here.
  bool mount_tmpfs(const fs::path& dir, const char* options) {
    return noted(dir, test_support::mount_tmpfs(dir, options));
  }
  // Turns a mounted dir read-only (files stay readable).
  static bool remount_read_only(const fs::path& dir) { return test_support::remount_read_only(dir); }
  // Puts the file source over target (both exist): target can then be
  // read but not deleted or replaced.
  bool bind_file(const fs::path& source, const fs::path& target) {
    return noted(target, test_support::bind(source, target));
  }
  // The mounts are listed here, not in the scratch directory: a test may
  // take its last one down itself and go on.
  bool noted(const fs::path& where, bool mounted) {
    if (mounted) mounts_.push_back(where);
    return mounted;
  }

  // A fresh headless machine with the installer's dialogs and break
  // handler; script is the key script (DOS_KEYS syntax).
  void start(const char* script) {
    if (script)
      setenv("DOS_KEYS", script, 1);
    else
      unsetenv("DOS_KEYS");
    machine::reset();
    test_support::exit_by_exception();
    dialogs_reset();
    use_installer_dialogs();
    kit_video_init();
    dos_set_break_handler(on_ctrl_break);
  }

  // Runs step on a fresh machine with the key script. The exit status, or
  // -1 when step returned. A script that ends without the key for the
  // last box ends the run there (status 124) with the box on the screen.
  int run(const char* script, const std::function<void()>& step) {
    start(script);
    return test_support::run_to_exit(step).value_or(-1);
  }

  bool screen_has(const std::string& text) const {
    return machine::screen().contains_text(text.c_str());
  }
  // Every line of a box text (split at "\n") is on the screen.
  bool screen_shows(const std::string& text) const {
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && !screen_has(line)) return false;
    return true;
  }

  // The log read back: every dump, the tones and bells.
  test_support::ScreenLog screen_log() const { return test_support::parse_screen_log(read_file(log_path_)); }
  // The screen dumps of the log for one event ("key": the program waited
  // for a key; "delay": a pause, logged with DOS_SCREEN_LOG_FRAMES), each
  // as its first 25 rows of text joined by "\n".
  std::vector<std::string> dumps(const std::string& event = "key") const {
    std::vector<std::string> found;
    for (const test_support::ScreenDump& dump : screen_log().dumps) {
      if (dump.header.rfind("=== " + event + " ", 0) != 0) continue;
      found.emplace_back();
      for (int row = 0; row < dump.rows() && row < 25; ++row) found.back() += dump.row_text(row) + "\n";
    }
    return found;
  }

  test_support::ScratchDir scratch_{"install_engine_"};
  fs::path root_, drive_c_, drive_d_, log_path_;
  std::vector<fs::path> mounts_;
};

}  // namespace install_engine
