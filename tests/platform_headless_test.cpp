// The headless machine: typed-ahead keys, Until, the idle wait that ends a
// script, Ctrl-C and Ctrl-Break, Caps Lock, the console and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "backend.h"
#include "bios.h"
#include "dos.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "screen.h"
#include "support/files.h"
#include "support/program_exit.h"
#include "test_hooks.h"

namespace {

using test_support::ProgramExit;

int breaks_seen = 0;
void count_break() { ++breaks_seen; }

class Headless : public ::testing::Test {
 protected:
  void start(const char* keys) {
    setenv("DOS_SCREEN", "headless", 1);
    if (keys) setenv("DOS_KEYS", keys, 1);
    else unsetenv("DOS_KEYS");
    // A directory of this test's own: tests run in parallel processes, and
    // other builds on the machine run the same tests at the same time.
    log_path_ = (scratch_ / "log").string();
    setenv("DOS_SCREEN_LOG", log_path_.c_str(), 1);
    machine::reset();
    test_support::exit_by_exception();
    breaks_seen = 0;
    machine::backend();
  }
  void TearDown() override {
    machine::set_exit_hook(nullptr);
    unsetenv("DOS_KEYS");
    unsetenv("DOS_SCREEN_LOG");
    machine::reset();
  }
  std::string log() { return test_support::read_file(log_path_); }
  // Runs f until the program would exit; the status, or -1 if it did not.
  template <typename F>
  int status_of(F f) {
    return test_support::run_to_exit(f).value_or(-1);
  }
  test_support::ScratchDir scratch_;
  std::string log_path_;
};

TEST_F(Headless, ExtendedKeysArriveAsZeroThenScanCode) {
  start("a{F1}{Alt-X}{Enter}");
  EXPECT_EQ(dos_getch(), 'a');
  EXPECT_EQ(dos_getch(), 0);
  EXPECT_EQ(dos_getch(), 59);
  EXPECT_TRUE(dos_kbhit());
  EXPECT_EQ(dos_getch(), 0);
  EXPECT_EQ(dos_getch(), 45);
  EXPECT_EQ(dos_getch(), 13);
}

TEST_F(Headless, WaitingWithNoKeyLeftEndsWith124) {
  start("x");
  EXPECT_EQ(dos_getch(), 'x');
  EXPECT_EQ(status_of([] { dos_getch(); }), 124);
  EXPECT_NE(log().find("=== exit 124 at"), std::string::npos);
}

TEST_F(Headless, PollingWhileNothingHappensIsAWait) {
  start(nullptr);
  EXPECT_EQ(status_of([] {
              for (;;) dos_kbhit();
            }),
            124);
}

// A job that polls after every small piece of work is told from a wait by
// time: its screen moves now and then, and a run of polls with nothing on
// the screen moving is not a wait before a second has passed.
TEST_F(Headless, PollingWhileWorkingIsNotAWait) {
  start(nullptr);
  for (int i = 0; i < 20000; ++i) {
    if (i % 2000 == 0) machine::screen().put(0, 0, static_cast<uint8_t>('0' + i / 2000), 7);
    EXPECT_FALSE(dos_kbhit());
  }
  for (int i = 0; i < 5000; ++i) EXPECT_FALSE(dos_kbhit());
}

// A job that reads between its polls is working however long its screen
// stays the same: a read held up for over a second (a disk spinning up)
// among thousands of polls does not end the run as a wait.
TEST_F(Headless, PollingBetweenReadsIsNotAWaitEvenWhenAReadIsHeldUp) {
  start(nullptr);
  test_support::write_file(scratch_ / "data", std::string(4096, 'd'));
  setenv("DOS_DRIVE_C", scratch_.root().c_str(), 1);
  dos_reset();
  DosFile* data = dos_fopen("C:\\DATA", "rb");
  ASSERT_NE(data, nullptr);
  char byte;
  int status = status_of([&] {
    for (int i = 0; i < 5000; ++i) {
      if (i == 2000) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      dos_fread(&byte, 1, 1, data);
      dos_kbhit();
    }
  });
  dos_fclose(data);
  unsetenv("DOS_DRIVE_C");
  dos_reset();
  EXPECT_EQ(status, -1) << "the job was taken for a wait";
}

// The script fills the 15-key buffer as room frees and loses no key.
TEST_F(Headless, LongScriptFillsTheBufferAsRoomFreesAndLosesNoKey) {
  std::string typed;
  for (int i = 0; i < 40; ++i) typed += static_cast<char>('a' + i % 26);
  start(typed.c_str());
  EXPECT_TRUE(dos_kbhit());
  EXPECT_EQ(machine::keyboard().size(), 15u);
  std::string read;
  for (size_t i = 0; i < typed.size(); ++i) {
    read += static_cast<char>(dos_getch());
    EXPECT_LE(machine::keyboard().size(), 15u);
  }
  EXPECT_EQ(read, typed);
}

TEST_F(Headless, UntilReleasesKeysWhenTheTextAppears) {
  start("a{Until:READY}b");
  EXPECT_EQ(dos_getch(), 'a');
  EXPECT_FALSE(dos_kbhit());
  machine::screen().put(3, 10, 'R', 7);
  machine::screen().put(3, 11, 'E', 7);
  machine::screen().put(3, 12, 'A', 7);
  machine::screen().put(3, 13, 'D', 7);
  EXPECT_FALSE(dos_kbhit());
  machine::screen().put(3, 14, 'Y', 7);
  EXPECT_TRUE(dos_kbhit());
  EXPECT_EQ(dos_getch(), 'b');
}

TEST_F(Headless, UntilWhoseTextNeverComesEndsTheWait) {
  start("{Until:NEVER}x");
  EXPECT_EQ(status_of([] { dos_getch(); }), 124);
}

TEST_F(Headless, CtrlCIsABreakForTheStatusRequestButACharacterForInput) {
  start("{Ctrl-C}{Ctrl-C}");
  dos_set_break_handler(count_break);
  EXPECT_EQ(dos_getch(), 3);
  EXPECT_EQ(breaks_seen, 0);
  EXPECT_FALSE(dos_kbhit());
  EXPECT_EQ(breaks_seen, 1);
}

TEST_F(Headless, CtrlBreakIsNoticedByBothAndNeverReadAsAKey) {
  start("{Break}q{Break}");
  dos_set_break_handler(count_break);
  EXPECT_EQ(dos_getch(), 'q');
  EXPECT_EQ(breaks_seen, 1);
  EXPECT_FALSE(dos_kbhit());
  EXPECT_EQ(breaks_seen, 2);
}

TEST_F(Headless, CapsLockSwapsTheCaseOfLettersOnly) {
  start("aB1{Alt-X}");
  bios_set_keyboard_flags(kb_flag_caps_lock);
  EXPECT_EQ(dos_getch(), 'A');
  EXPECT_EQ(dos_getch(), 'b');
  EXPECT_EQ(dos_getch(), '1');
  EXPECT_EQ(bios_read_key(), key::alt_x);
}

TEST_F(Headless, DelaysAndTonesTakeVirtualTimeAndAreLogged) {
  start(nullptr);
  dos_delay(50);
  dos_sound(600, 80);
  dos_sleep(2);
  EXPECT_EQ(machine::backend().now_ms(), 2130u);
  std::string text = log();
  EXPECT_NE(text.find("--- delay 50 ms at 0 ms"), std::string::npos);
  EXPECT_NE(text.find("--- tone 600 Hz 80 ms at 50 ms"), std::string::npos);
  EXPECT_NE(text.find("--- delay 2000 ms at 130 ms"), std::string::npos);
}

TEST_F(Headless, ConsoleOutputIsATeletypeOnTheScreen) {
  start(nullptr);
  ScreenBuffer& screen = machine::screen();
  screen.cursor_row = 24;
  screen.cursor_col = 78;
  dos_write_stdout("ab\ac");
  // "a" at 78, "b" at 79 wraps and scrolls, "c" lands on the new last row.
  EXPECT_EQ(screen.char_at(23, 78), 'a');
  EXPECT_EQ(screen.char_at(23, 79), 'b');
  EXPECT_EQ(screen.char_at(24, 0), 'c');
  EXPECT_EQ(screen.cursor_col, 1);
  EXPECT_NE(log().find("--- bell at"), std::string::npos);
}

TEST_F(Headless, TheDumpShowsCharactersAsUtf8AndAttributesAsHex) {
  start("k");
  machine::screen().put(0, 0, 201, 0x1F);
  machine::screen().put(0, 1, 'Z', 0x70);
  dos_getch();
  std::string text = log();
  size_t header = text.find("=== key at 0 ms cursor 0,0 shown\n");
  ASSERT_NE(header, std::string::npos);
  std::string first_row = text.substr(text.find('\n', header) + 1, 6);
  EXPECT_EQ(first_row, "\xe2\x95\x94Z  ");
  EXPECT_NE(text.find("\n1F7007070707"), std::string::npos);
}

}  // namespace
