// In-process runs of the installer's start-up and dialog on the headless
// machine: the program's exit is turned into an exception the test
// catches, keys are pushed into the keyboard buffer, and the screen log
// goes to a scratch file the test reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "install.h"
#include "install_ui_harness.h"
#include "keyboard.h"
#include "keys.h"
#include "kit.h"
#include "machine.h"
#include "settings.h"
#include "support/program_exit.h"
#include "test_hooks.h"
#include "testing.h"

namespace install_ui {

using test_support::ProgramExit;

inline void push_text(const char* text) {
  for (const char* p = text; *p; ++p) machine::keyboard().push(key::for_char(static_cast<unsigned char>(*p)));
}
inline void push_key(uint16_t code) { machine::keyboard().push(code); }

class HeadlessMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_SCREEN", "headless", 1);
    for (const char* name : {"DOS_KEYS", "DOS_SCREEN_MODE", "DOS_SCREEN_ROWS", "DOS_VERSION",
                             "DOS_SCREEN_LOG_FRAMES", "DOS_DRIVE_A", "DOS_DRIVE_B",
                             "DOS_DISK_FREE_C", "DOS_DRIVE_C"})
      unsetenv(name);
    log_path_ = tree_.root() / "screen.log";
    setenv("DOS_SCREEN_LOG", log_path_.c_str(), 1);
    configure();
    restart();
  }
  void TearDown() override {
    machine::set_exit_hook(nullptr);
    machine::reset();
    unsetenv("DOS_SCREEN_LOG");
  }

  // Environment of the machine, set before it starts.
  virtual void configure() {}

  // A fresh machine that reads the environment again.
  void restart() {
    machine::reset();
    dialogs_reset();
    test_support::exit_by_exception();
    use_installer_dialogs();
  }

  // Runs f to the program's end; the exit status, or -1 when f returned.
  template <typename F>
  int run_to_exit(F f) {
    return test_support::run_to_exit(f).value_or(-1);
  }

  ScreenLog screen_log() const { return parse_screen_log(read_file(log_path_)); }

  TempTree tree_;
  std::filesystem::path log_path_;
};

}  // namespace install_ui
