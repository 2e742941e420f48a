// The keys every waiting place of the installation dialog shares, run
// headless: F1 opens the help window and Esc closes it again, Esc and
// Alt-X abort the installation, and Ctrl-Break ends it at the next look.
#include <gtest/gtest.h>

#include "install.h"
#include "install_ui_harness.h"

using namespace install_ui;

namespace {

// Where the dialog waits, with the keys that lead there and a text that
// shows it is waiting there.
struct Place {
  const char* name;
  int floppies;
  bool started_from_a;
  const char* keys;
  const char* shown;
};
const Place places[] = {
    {"source choice", 1, false, "", "Install program from: "},
    {"drive choice", 2, true, "{Enter}", "Enter drive to install from :   "},
    {"destination field", 1, false, "{Enter}", "Enter drive and pathname to install to : "},
    {"create question", 1, false, "{Enter}{Enter}", "Do you wish to create it? "},
    {"current directory question", 1, false, "{Enter}{Ctrl-X}{Enter}",
     "Do you want to install into your current directory? "},
};

class InstallDialogKeys : public InstallerRun {
 protected:
  void go_to(const Place& place) {
    start_over();
    add_floppies(place.floppies);
    if (place.started_from_a) cwd = tree.dir("a");
  }
};

TEST_F(InstallDialogKeys, F1OpensTheHelpAndEscClosesIt) {
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    go_to(place);
    RunResult r = run(std::string(place.keys) + "{F1}{Esc}{Esc}x");
    EXPECT_EQ(r.status, 0) << r.err;
    const ScreenDump* help = r.log.first_with("  Installation  Help  ");
    ASSERT_NE(help, nullptr);
    int title_row = help->find_row("  Installation  Help  ");
    EXPECT_EQ(title_row, 8);
    for (int i = 0; i < 8; ++i) {
      std::string line = installer_help_lines[i];
      EXPECT_EQ(help->cells(10 + i, 6 + 3, static_cast<int>(line.size())), line) << i;
      EXPECT_TRUE(help->text_has_attr(10 + i, 9, static_cast<int>(line.size()), 14)) << i;
    }
    // Before F1 and after Esc the place waits, without the help window.
    size_t at = static_cast<size_t>(help - r.log.dumps.data());
    ASSERT_GT(at, 0u);
    EXPECT_TRUE(r.log.dumps[at - 1].contains(place.shown));
    bool back = false;
    for (size_t i = at + 1; i < r.log.dumps.size(); ++i) {
      const ScreenDump& d = r.log.dumps[i];
      if (d.contains("  Installation  Help  ")) continue;
      back = d.contains(place.shown) && !d.contains("Installation aborted.");
      break;
    }
    EXPECT_TRUE(back);
    EXPECT_TRUE(last_key_dump(r).contains("Installation aborted."));
  }
}

TEST_F(InstallDialogKeys, EscAndAltXAbortTheInstallation) {
  for (const Place& place : places) {
    for (const char* key : {"{Esc}", "{Alt-X}"}) {
      SCOPED_TRACE(std::string(place.name) + " " + key);
      go_to(place);
      RunResult r = run(std::string(place.keys) + key + "x");
      EXPECT_EQ(r.status, 0) << r.err;
      const ScreenDump& box = last_key_dump(r);
      EXPECT_TRUE(box.contains("Installation aborted."));
      EXPECT_TRUE(box.contains(" Press any key to exit "));
      EXPECT_EQ(r.log.dumps.back().event, "exit 0");
      EXPECT_EQ(r.log.dumps.back().cells(0, 0, 80), std::string(80, ' '));
    }
  }
}

// Alt-X in the help window ends the installation too.
TEST_F(InstallDialogKeys, AltXInTheHelpWindowAborts) {
  add_floppies(1);
  RunResult r = run("{F1}{Alt-X}x");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.log.any_with("  Installation  Help  "));
  const ScreenDump& box = last_key_dump(r);
  EXPECT_TRUE(box.contains("Installation aborted."));
  EXPECT_FALSE(box.contains("  Installation  Help  "));
}

// A Ctrl-Break while a choice or the field waits: the choices end with
// "Installation aborted.", the field with "Installation interrupted.".
TEST_F(InstallDialogKeys, CtrlBreakEndsTheInstallationWhereItWaits) {
  struct Case {
    const Place& place;
    const char* key;
    const char* ending;
  };
  const Case cases[] = {
      {places[0], "{Break}", "Installation aborted."},
      {places[0], "{Ctrl-C}", "Installation aborted."},
      {places[1], "{Break}", "Installation aborted."},
      {places[2], "{Break}", "Installation interrupted."},
      {places[2], "{Ctrl-C}", "Installation interrupted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.place.name) + " " + c.key);
    go_to(c.place);
    RunResult r = run(std::string(c.place.keys) + "{Until:" + c.place.shown + "}" + c.key +
                      "{Until:Press any key to exit}x");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(last_key_dump(r).contains(c.ending));
    EXPECT_FALSE(last_key_dump(r).contains(c.place.shown));  // the dialog is closed
  }
}

}  // namespace
