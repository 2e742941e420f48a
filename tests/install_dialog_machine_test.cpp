// The installation dialog in-process on the headless machine: the
// settings it hands to the copy, the two-choice field's value, and the
// free space of a drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "install_ui_machine.h"
#include "screen.h"
#include "window_stack.h"

using namespace install_ui;

namespace {

// A fixture that maps C: to a host folder in the test tree and makes C:\WORK the current
// directory. The tests call the dialog's functions directly, so they can check return values and
// the global settings as well as the screen.
class InstallDialogMachine : public HeadlessMachine {
 protected:
  // This changes the working directory of the whole test process, so the old one is kept for
  // TearDown to restore.
  void configure() override {
    c_drive_ = tree_.dir("c");
    setenv("DOS_DRIVE_C", c_drive_.c_str(), 1);
    // Plenty of room, so that a run which accepts a directory is not ended by the free-space test.
    setenv("DOS_DISK_FREE_C", "100000000", 1);
    char here[4096];
    old_cwd_ = getcwd(here, sizeof here) ? here : "/";
    work_ = tree_.dir("c/WORK");
    std::filesystem::current_path(work_);  // C:\WORK is the current directory
  }
  void TearDown() override {
    HeadlessMachine::TearDown();
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  }
  // Only adds drives: a count of 0 sets nothing and takes no earlier mapping away. A loop that
  // goes from two floppies to fewer must unset both variables first.
  void map_floppies(int count) {
    if (count > 0) setenv("DOS_DRIVE_A", tree_.dir("a").c_str(), 1);
    if (count > 1) setenv("DOS_DRIVE_B", tree_.dir("b").c_str(), 1);
  }

  std::filesystem::path c_drive_, work_;
  std::string old_cwd_;
};

// Queues the keys in the order given. A test queues its whole script before the dialog starts,
// including the answers to any box that comes up later.
void push_keys(std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) push_key(k);
}
// X is the 24th letter, hence control character 24. In the destination field it clears the
// default, so that what follows replaces it.
const uint16_t ctrl_x = key::for_char(24);

TEST_F(InstallDialogMachine, SettingsAsTheUserChoseThem) {
  struct Case {
    const char* name;
    int floppies;
    std::function<void()> keys;
    // A source of 1 is the hard disk and 0 the floppy. The floppy drive is 0 for A and 1 for B,
    // and stays 0 where no drive question is asked.
    int16_t source, floppy_drive;
    const char* destination;
    const char* created;  // host folder under C:, or nullptr
  };
  const Case cases[] = {
      {"hard disk, the default created", 1,
       [] { push_keys({key::enter, key::enter}); push_text("y"); }, 1, 0, "C:\\KESTOR", "KESTOR"},
      {"one floppy: drive A without a question", 1,
       [] { push_keys({key::right, key::enter, key::enter}); push_text("Y"); }, 0, 0, "C:\\KESTOR",
       "KESTOR"},
      {"two floppies: drive B, a typed directory", 2,
       [] {
         push_keys({key::right, key::enter, key::right, key::enter, ctrl_x});
         push_text("C:\\TOOLS\\");
         push_keys({key::enter});
         push_text("y");
       },
       0, 1, "C:\\TOOLS", "TOOLS"},
      {"no floppies: the floppy chosen, the hard disk taken", 0,
       [] { push_keys({key::right, key::enter, key::enter, key::enter}); push_text("y"); }, 1, 0,
       "C:\\KESTOR", "KESTOR"},
      {"cut at the blank", 1,
       [] {
         push_keys({key::enter, ctrl_x});
         push_text("C:\\MY DIR");
         push_keys({key::enter});
         push_text("y");
       },
       1, 0, "C:\\MY", "MY"},
      {"an existing directory, no question", 1,
       [] {
         // C:\WORK exists since configure, so no y is queued: without a question it would stay in
         // the keyboard and fail the check at the end.
         push_keys({key::enter, ctrl_x});
         push_text("C:\\WORK");
         push_keys({key::enter});
       },
       1, 0, "C:\\WORK", nullptr},
      {"empty and yes: the current directory", 1,
       [] { push_keys({key::enter, ctrl_x, key::enter}); push_text("y"); }, 1, 0, "C:\\WORK", nullptr},
      {"declined once, then created", 1,
       [] { push_keys({key::enter, key::enter}); push_text("n"); push_keys({key::enter}); push_text("y"); },
       1, 0, "C:\\KESTOR", "KESTOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory left by an earlier row would suppress the question to create it, and the y meant
    // for that question would not be used.
    std::filesystem::remove_all(c_drive_ / "KESTOR");
    std::filesystem::remove_all(c_drive_ / "TOOLS");
    std::filesystem::remove_all(c_drive_ / "MY");
    unsetenv("DOS_DRIVE_A");
    unsetenv("DOS_DRIVE_B");
    map_floppies(c.floppies);
    restart();
    kit_video_init();
    // The settings are global: cleared here, a row cannot pass on values that the row before it
    // left.
    InstallSettings = {};
    // The dialog has to drop this old interrupt when it starts. If it were still set at the first
    // choice, the installation would be aborted and the status would be 0, not -1.
    interrupted = 1;  // a Ctrl-Break while the title showed
    c.keys();
    // Gives the exit status when the code ends the program, and -1 when it simply returns, which
    // is what a completed dialog does.
    int status = run_to_exit([] { ask_install_settings(); });
    ASSERT_EQ(status, -1) << "the dialog ended the program";
    EXPECT_EQ(InstallSettings.source, c.source);
    EXPECT_EQ(InstallSettings.floppy_drive, c.floppy_drive);
    EXPECT_STREQ(InstallSettings.destination, c.destination);
    if (c.created) {
      EXPECT_TRUE(std::filesystem::is_directory(c_drive_ / c.created));
    }
    EXPECT_EQ(exploding_depth(), 0);  // the dialog window has gone
    // An empty keyboard shows that the dialog asked no fewer questions than the script answers.
    EXPECT_TRUE(machine::keyboard().empty());
  }
}

// A current directory whose DOS name does not fit the destination is
// refused, never cut short and used; the field comes back.
TEST_F(InstallDialogMachine, ACurrentDirectoryTooLongForTheDestinationIsRefused) {
  // A single folder with a name of 140 letters, which the host still accepts.
  std::filesystem::path deep = tree_.dir("c/" + std::string(140, 'L'));
  std::filesystem::current_path(deep);
  map_floppies(1);
  restart();
  kit_video_init();
  InstallSettings = {};
  // Accepts the source, empties the field and says yes to the current directory. The next Enter
  // dismisses the refusal, Esc aborts at the field that comes back, and x answers the exit box.
  push_keys({key::enter, ctrl_x, key::enter});
  push_text("y");
  push_keys({key::enter, key::esc});
  push_text("x");
  EXPECT_EQ(run_to_exit([] { ask_install_settings(); }), 0);
  // Kept in a variable because first_with returns a pointer into its dumps, which is also used
  // below to work out the index of the refusal.
  ScreenLog log = screen_log();
  const ScreenDump* refusal = log.first_with("The name of the current directory is too long.");
  ASSERT_NE(refusal, nullptr);
  EXPECT_TRUE(refusal->contains(" Press any key to continue "));
  // The field again (the Esc there aborts).
  size_t at = static_cast<size_t>(refusal - log.dumps.data());
  ASSERT_LT(at + 1, log.dumps.size());
  EXPECT_TRUE(log.dumps[at + 1].contains("Enter drive and pathname to install to : "));
  EXPECT_FALSE(log.dumps[at + 1].contains("too long"));
  EXPECT_TRUE(log.any_with("Installation aborted."));
  EXPECT_STREQ(InstallSettings.destination, "");
}

// The value: 0 selects the first choice, anything else the second; Enter
// writes 0 or 1 back, Esc leaves it and closes the dialog window.
TEST_F(InstallDialogMachine, ChooseOneOfTwoValue) {
  struct Case {
    int16_t value;
    std::vector<uint16_t> keys;
    int16_t result, value_after;
  };
  // With only two choices, either arrow switches to the other one. A value of 5 starts on the
  // second choice and Enter writes it back as 1, while 7 followed by Esc stays 7.
  const Case cases[] = {
      {0, {key::enter}, 1, 0},
      {1, {key::enter}, 1, 1},
      {5, {key::enter}, 1, 1},
      {-1, {key::enter}, 1, 1},
      {0, {key::right, key::enter}, 1, 1},
      {0, {key::left, key::enter}, 1, 1},
      {0, {key::right, key::left, key::enter}, 1, 0},
      {7, {key::esc}, -1, 7},
      {0, {key::right, key::esc}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << ", " << c.keys.size() << " keys");
    restart();
    kit_video_init();
    // The choice is drawn inside a window that the caller must have opened. The interior of this
    // one starts at row 7, column 9, just inside the border.
    ASSERT_NE(open_exploding_window(6, 8, 14, 73, 1, 112, 112), 0);
    for (uint16_t k : c.keys) push_key(k);
    int16_t value = c.value;
    int16_t result = choose_one_of_two("Pick: ", " one ", " two ", 1, 3, &value);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value_after);
    const ScreenBuffer& screen = machine::screen();
    if (result == 1) {
      EXPECT_EQ(exploding_depth(), 1);  // the window stays for the caller
      // The choices stay as drawn: the accepted one in yellow on black.
      int first = c.value_after == 0 ? 14 : 112, second = c.value_after == 0 ? 112 : 14;
      // Interior row 1 and column 3 are screen row 8 and column 12. The prompt takes 6 cells, so
      // the first choice starts at column 18, and its own 5 cells put the second at 23.
      EXPECT_EQ(screen.attr_at(8, 12 + 6), first);
      EXPECT_EQ(screen.attr_at(8, 12 + 6 + 5), second);
      EXPECT_FALSE(screen.cursor_visible);
    } else {
      EXPECT_EQ(exploding_depth(), 0);
      EXPECT_NE(screen.char_at(7, 9), 'P');  // the window is gone
    }
  }
}

TEST_F(InstallDialogMachine, ChooseOneOfTwoEndsWhenInterrupted) {
  kit_video_init();
  ASSERT_NE(open_exploding_window(6, 8, 14, 73, 1, 112, 112), 0);
  interrupted = 1;
  push_text("x");  // answers the exit box
  int16_t value = 0;
  // Unlike Esc, which makes the function return -1, an interrupt never comes back to the caller:
  // the program exits with status 0.
  EXPECT_EQ(run_to_exit([&] { choose_one_of_two("Pick: ", " one ", " two ", 1, 3, &value); }), 0);
  ScreenLog log = screen_log();
  const ScreenDump* box = log.first_with("Installation aborted.");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->event, "key");
  EXPECT_FALSE(box->contains("Pick: "));  // the dialog window closed first
}

TEST_F(InstallDialogMachine, FreeDiskSpace) {
  struct Case {
    int drive;
    const char* reported;  // DOS_DISK_FREE_C
    int32_t bytes;
  };
  // Drive 0 is the current drive and 3 is C:. 12345 bytes hold 24 whole clusters of 512, which
  // gives 12288. The cap of 65535 * 32768 = 2147450880 still fits a signed 32-bit result.
  const Case cases[] = {
      {3, "16384", 16384},
      {3, "12345", 12288},          // whole clusters
      {0, "1024", 1024},            // the current drive is C:
      {3, "0", 0},
      {3, "4294967296", 2147450880},  // at most 65535 clusters of 32 KiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reported) + " on drive " + std::to_string(c.drive));
    setenv("DOS_DISK_FREE_C", c.reported, 1);
    restart();
    kit_video_init();
    EXPECT_EQ(free_disk_space(c.drive), c.bytes);
  }
}

TEST_F(InstallDialogMachine, FreeDiskSpaceOfNoDriveEndsTheProgram) {
  for (int drive : {4, 25, 27, 35, -1}) {  // D:, Y: unmapped; past Z:
    SCOPED_TRACE(drive);
    restart();
    kit_video_init();
    push_text("x");
    // Even this fatal ending exits with status 0, so the message on the screen is what tells it
    // from a normal end.
    EXPECT_EQ(run_to_exit([drive] { free_disk_space(drive); }), 0);
    ScreenLog log = screen_log();
    // Both texts have to stand in the same dump, as parts of one box.
    bool shown = false;
    for (const ScreenDump& d : log.dumps)
      shown = shown || (d.contains("!! Fatal Error !!") && d.contains("Unable to get the free space for hard drive."));
    EXPECT_TRUE(shown);
  }
}

}  // namespace
