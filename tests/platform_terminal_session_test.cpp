// The terminal backend as a session on a real terminal (tmux): keys typed
// reach the program as BIOS codes, a terminal it cannot use is refused
// before anything is drawn, and the terminal is put back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform_terminal_tmux.h"
#include "support/files.h"

namespace {

TEST(TerminalSession, TypedKeysArriveAsBiosCodes) {
  const struct {
    const char* keys;  // tmux send-keys words
    const char* code;
  } cases[] = {
      {"Escape", "011B"}, {"Enter", "1C0D"}, {"Left", "4B00"}, {"Right", "4D00"}, {"Up", "4800"},
      {"Down", "5000"},   {"Home", "4700"},  {"End", "4F00"},  {"IC", "5200"},    {"DC", "5300"},
      {"F1", "3B00"},     {"F10", "4400"},   {"M-x", "2D00"},  {"M-X", "2D00"},   {"C-c", "2E03"},
      {"C-x", "2D18"},    {"BSpace", "0E08"}, {"Tab", "0F09"}, {"x", "2D78"},     {"Y", "1559"},
      {"Space", "3920"},  {"7", "0837"},
  };
  // Read by a program that waits for keys, and by a busy job that only
  // polls: the escape sequences of keys must come whole either way.
  for (const char* how : {"", "poll"}) {
    SCOPED_TRACE(*how ? "polled" : "waited for");
    TmuxProbe pane(80, 25, "", how);
    ASSERT_TRUE(pane.wait_for_picture()) << pane.file("err");
    std::vector<std::string> expected;
    for (const auto& c : cases) {
      // One at a time: each must have arrived before the next is typed, so
      // an Esc is never taken for the start of an Alt key.
      pane.send_keys(c.keys);
      expected.push_back(c.code);
      ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.codes().size() >= expected.size(); }))
          << "no key for " << c.keys;
      EXPECT_EQ(pane.codes().back(), c.code) << "tmux key " << c.keys;
    }
    EXPECT_EQ(pane.codes(), expected);
  }
}

// The same keys as a DOS program reads them through console input: a
// character, or 0 and then the scan code of an extended key.
TEST(TerminalSession, ConsoleInputGetsCharactersAndExtendedCodes) {
  const struct {
    const char* keys;
    std::vector<std::string> codes;
  } cases[] = {
      {"F1", {"0", "59"}},  {"Enter", {"13"}},     {"Escape", {"27"}},  {"M-x", {"0", "45"}},
      {"C-c", {"3"}},       {"Left", {"0", "75"}}, {"Home", {"0", "71"}}, {"DC", {"0", "83"}},
      {"BSpace", {"8"}},    {"C-x", {"24"}},       {"z", {"122"}},
  };
  TmuxProbe pane(80, 25, "", "kit");
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.file("out").find("mode") != std::string::npos; }))
      << pane.file("err");
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    pane.send_keys(c.keys);
    expected.insert(expected.end(), c.codes.begin(), c.codes.end());
    ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.codes().size() >= expected.size(); }))
        << "no key for " << c.keys;
  }
  EXPECT_EQ(pane.codes(), expected);
  pane.send_keys("q");
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.status(), 0);
}

// ESC and a letter in one piece are Alt+letter, as terminals send it; an
// Esc that came alone, with the letter typed after it, stays Esc.
TEST(TerminalSession, EscAndALetterAreAltOnlyWhenTheyComeTogether) {
  TmuxProbe pane(80, 25);
  ASSERT_TRUE(pane.wait_for_picture());
  pane.send_keys("Escape x");
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return !pane.codes().empty(); }));
  pane.send_keys("Escape");
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.codes().size() >= 2; }));
  pane.send_keys("x");
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.codes().size() >= 3; }));
  EXPECT_EQ(pane.codes(), (std::vector<std::string>{"2D00", "011B", "2D78"}));
}

TEST(TerminalSession, InterruptSignalIsCtrlBreak) {
  TmuxProbe pane(80, 25);
  ASSERT_TRUE(pane.wait_for_picture());
  ASSERT_EQ(kill(pane.probe_pid(), SIGINT), 0);
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return !pane.codes().empty(); }));
  EXPECT_EQ(pane.codes(), std::vector<std::string>{"0000"});
  // The program goes on, and the terminal is still its own.
  pane.send_keys("q");
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.status(), 0);
}

// The shell the probe ran from finds its terminal as it left it.
void expect_terminal_put_back(const TmuxProbe& pane) {
  EXPECT_EQ(pane.pane_format("#{alternate_on} #{cursor_flag}"), "0 1") << "alternate screen left, cursor shown";
  std::string modes = " " + pane.file("stty") + " ";
  for (char& c : modes)
    if (c == '\n') c = ' ';
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_NE(modes.find(std::string(" ") + mode + " "), std::string::npos) << mode << " in: " << modes;
}

TEST(TerminalSession, TerminalIsPutBackOnEveryWayOut) {
  const struct {
    const char* how;
    const char* keys;  // typed, or empty to send the signal
    int signal;
    int status;
  } cases[] = {
      {"normal exit", "q", 0, 0},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP},
      {"SIGQUIT", "", SIGQUIT, 128 + SIGQUIT},
      {"SIGSEGV", "", SIGSEGV, 128 + SIGSEGV},
      {"abort inside the program", "a", 0, 128 + SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TmuxProbe pane(100, 30);
    ASSERT_TRUE(pane.wait_for_picture());
    if (c.signal != 0) ASSERT_EQ(kill(pane.probe_pid(), c.signal), 0);
    else pane.send_keys(c.keys);
    ASSERT_TRUE(pane.wait_for_exit());
    EXPECT_EQ(pane.status(), c.status);
    expect_terminal_put_back(pane);
    // The normal screen is back: the picture is gone from the pane, and
    // what the program left to be said at its end is there.
    bool said = false;
    for (const std::string& row : pane.rows()) {
      EXPECT_EQ(row.find("PROBE"), std::string::npos) << row;
      said = said || row.rfind("terminal_probe: done", 0) == 0;
    }
    EXPECT_EQ(said, c.status == 0);
  }
}

TEST(TerminalSession, TerminalItCannotUseIsRefusedBeforeDrawing) {
  const struct {
    int width, height;
    const char* env;
    const char* message;
  } cases[] = {
      {70, 20, "", "terminal_probe: the terminal must be at least 80 columns by 25 rows (it is 70x20)\n"},
      {79, 25, "", "terminal_probe: the terminal must be at least 80 columns by 25 rows (it is 79x25)\n"},
      {80, 24, "", "terminal_probe: the terminal must be at least 80 columns by 25 rows (it is 80x24)\n"},
      {100, 30, "TERM=no-such-terminal", "terminal_probe: the terminal type 'no-such-terminal' is not known\n"},
      {100, 30, "TERM=dumb", "terminal_probe: the terminal type 'dumb' cannot place the cursor\n"},
      {100, 30, "TERM=", "terminal_probe: TERM is not set, so the terminal type is not known\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.env);
    TmuxProbe pane(c.width, c.height, c.env);
    ASSERT_TRUE(pane.wait_for_exit());
    EXPECT_EQ(pane.status(), 1);
    EXPECT_EQ(pane.file("err"), c.message);
    EXPECT_EQ(pane.file("out").find("mode"), std::string::npos) << "the backend was not started";
    expect_terminal_put_back(pane);
    // Not a byte reached the terminal, not even a switch of screens.
    EXPECT_EQ(pane.file("output"), "");
    for (const std::string& row : pane.rows()) EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << row;
  }
}

TEST(TerminalSession, NoTerminalAtAllIsRefused) {
  test_support::ScratchDir scratch;
  std::string err = (scratch / "err").string(), out = (scratch / "out").string();
  std::string command = "env -u DOS_SCREEN '" + TmuxProbe::probe_path() + "' '" + out + "' </dev/null >/dev/null 2>'" +
                        err + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  FILE* f = std::fopen(err.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char message[256] = {};
  size_t n = std::fread(message, 1, sizeof message - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(message, n),
            "terminal_probe: the screen needs a terminal (standard input and output must be one)\n");
}

}  // namespace
