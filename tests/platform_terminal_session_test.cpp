// The terminal backend as a session on a real terminal (tmux): keys typed
// reach the program as BIOS codes, a terminal it cannot use is refused
// before anything is drawn, and the terminal is put back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "keys.h"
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
      // Alt with a digit or Backspace, and the keypad in application mode.
      {"M-1", "7800"},    {"M-BSpace", "0E00"}, {"M-,", "3300"},  {"KP1", "4F31"},  {"KP9", "4939"},
      {"KP0", "5230"},    {"KPEnter", "1C0D"}, {"'KP*'", "372A"}, {"KP-", "4A2D"}, {"KP+", "4E2B"},
      {"KP/", "352F"},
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

// Control sequences no key sends are dropped whole, also where one is cut
// by the end of a piece of input (after 250 characters the PC lacks,
// which give no key) or is longer than any key's (289 parameter bytes):
// only the letter typed after them arrives.
TEST(TerminalSession, LongUnknownSequencesAreDroppedWhole) {
  auto hex = [](const std::string& bytes) {
    std::string words;
    char word[4];
    for (unsigned char byte : bytes) {
      std::snprintf(word, sizeof word, "%02x ", byte);
      words += word;
    }
    return words;
  };
  std::string no_keys;
  for (int i = 0; i < 250; ++i) no_keys += "\u20ac";  // the euro sign: no PC key
  std::string parameters;
  for (int n = 0; n <= 99; ++n) parameters += (n ? ";" : "") + std::to_string(n);
  ASSERT_EQ(parameters.size(), 289u);
  const struct {
    const char* what;
    std::vector<std::string> pieces;  // sent apart, each read before the next comes
  } cases[] = {
      {"cut by the end of a piece", {no_keys + "\x1b[1;2;3;4;5;6;7;8;9A"}},
      {"longer than any key's", {"\x1b[" + parameters + "A"}},
      {"longer, after an Alt's ESC", {"\x1b\x1b[" + parameters + "~"}},
      {"longer, its rest in a later read", {"\x1b[" + parameters.substr(0, 100), parameters.substr(100) + "A"}},
  };
  for (const char* how : {"", "poll"}) {
    SCOPED_TRACE(*how ? "polled" : "waited for");
    TmuxProbe pane(80, 25, "", how);
    ASSERT_TRUE(pane.wait_for_picture()) << pane.file("err");
    std::vector<std::string> expected;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      for (const std::string& piece : c.pieces) {
        pane.send_keys("-H " + hex(piece));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      pane.send_keys("x");
      expected.push_back("2D78");
      ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.codes().size() >= expected.size(); }));
      EXPECT_EQ(pane.codes(), expected);
      if (pane.codes() != expected) break;
    }
  }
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

// A key typed ends a tone or a pause at once and stays queued; keys typed
// past the buffer's 15 are lost, with one bell for the burst.
TEST(TerminalSession, KeyEndsATonePauseAndTheBufferHoldsFifteen) {
  TmuxProbe pane(80, 25, "", "pause");
  ASSERT_TRUE(pane.wait_for_picture()) << pane.file("err");
  auto waited = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : pane.codes())
      if (line == "waited") lines.push_back(line);
    return lines.size();
  };
  // Twenty keys in one burst, while the tone waits ('a', 'c' and 'q' would
  // end the probe).
  const std::string typed = "bdefghijklmnoprstuvw";
  pane.send_keys("-l " + typed);
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return waited() == 2; })) << "the waits were not cut short";
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.codes().size() >= 2 + 15; }));
  std::vector<std::string> expected = {"waited", "waited"};
  for (size_t i = 0; i < 15; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "%04X", key::for_char(static_cast<unsigned char>(typed[i])));
    expected.push_back(code);
  }
  pane.send_keys("q");
  ASSERT_TRUE(pane.wait_for_exit());
  std::vector<std::string> codes = pane.codes();
  ASSERT_FALSE(codes.empty());
  codes.pop_back();  // the q
  EXPECT_EQ(codes, expected);
  std::string output = pane.file("output");
  EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 1);
}

// Frames shown by short pauses reach the terminal at most about 60 times
// a second: the writes to it are counted by strace.
TEST(TerminalSession, ShortPausesPresentAtMostSixtyTimesASecond) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TmuxPane pane(80, 25);
  pane.start("strace -o '" + pane.dir() + "/trace' -e trace=write '" + TmuxProbe::probe_path() + "' out flicker");
  ASSERT_TRUE(pane.wait_for_text("PROBE")) << pane.file("err");
  ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.file("out").find("flickered ") != std::string::npos; }));
  std::string out = pane.file("out");
  long elapsed_ms = std::atol(out.c_str() + out.find("flickered ") + 10);
  pane.tmux("send-keys -t pane q");
  ASSERT_TRUE(pane.wait_for_exit());
  // The writes to the terminal between the probe's two lines around the
  // frames.
  std::istringstream trace(pane.file("trace"));
  long terminal_writes = 0;
  bool inside = false;
  for (std::string line; std::getline(trace, line);) {
    if (line.find("\"flicker\\n\"") != std::string::npos) inside = true;
    else if (line.find("\"flickered ") != std::string::npos) inside = false;
    else if (inside) terminal_writes += line.rfind("write(1,", 0) == 0;
  }
  std::printf("%ld writes to the terminal in %ld ms of 500 frames\n", terminal_writes, elapsed_ms);
  EXPECT_GE(elapsed_ms, 500);
  // One present each 16 ms; curses sends a small one in one or two writes,
  // and the first, the whole screen, in a write for each row and a few.
  EXPECT_GT(terminal_writes, 0);
  EXPECT_LE(terminal_writes, 2 * (elapsed_ms / 16 + 1) + 40);
}

// Ctrl-Break empties the buffer, as the PC BIOS does: the keys typed
// before it are gone, and it is the one key left.
TEST(TerminalSession, InterruptSignalEmptiesTheKeysTypedBeforeIt) {
  TmuxProbe pane(80, 25, "", "hold");
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return !pane.codes().empty(); })) << pane.file("err");
  pane.send_keys("-l bdef");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(pane.probe_pid(), SIGINT), 0);
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.codes().size() >= 2; }));
  pane.send_keys("q");
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.codes(), (std::vector<std::string>{"holding", "0000", "1071"}));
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
      {"SIGILL", "", SIGILL, 128 + SIGILL},
      {"SIGTRAP", "", SIGTRAP, 128 + SIGTRAP},
      {"SIGSYS", "", SIGSYS, 128 + SIGSYS},
      {"SIGXCPU", "", SIGXCPU, 128 + SIGXCPU},
      {"SIGXFSZ", "", SIGXFSZ, 128 + SIGXFSZ},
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

// The signals a process catches, from the kernel's own account of it.
uint64_t caught_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return ~0ull;
}

// Once the terminal is put back, no handler of the program's or of curses'
// is left on the signals that would act on it.
TEST(TerminalSession, NoHandlerIsLeftOnceTheTerminalIsPutBack) {
  TmuxProbe pane(80, 25);
  ASSERT_TRUE(pane.wait_for_picture());
  pid_t pid = pane.probe_pid();
  auto bit = [](int sig) { return 1ull << (sig - 1); };
  EXPECT_NE(caught_signals(pid) & bit(SIGTERM), 0u) << "caught while the terminal is the program's";
  pane.send_keys("c");
  ASSERT_TRUE(TmuxProbe::wait_until([&] { return pane.file("out").find("closed") != std::string::npos; }));
  uint64_t caught = caught_signals(pid);
  // (The crash signals go back to what was there before: a sanitizer's own
  // handlers, in a sanitized build.)
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT})
    EXPECT_EQ(caught & bit(sig), 0u) << "still caught: " << strsignal(sig);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.status(), 128 + SIGTERM);
}

// The pane's tty, where a test writes what another program would.
void write_to_tty(const TmuxProbe& pane, const std::string& text) {
  std::ofstream(pane.pane_format("#{pane_tty}")) << text;
}

std::string tty_modes(const TmuxProbe& pane) {
  std::string command = "stty -a -F '" + pane.pane_format("#{pane_tty}") + "'";
  std::string modes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) modes.append(buffer, n);
    pclose(pipe);
  }
  for (char& c : modes)
    if (c == '\n') c = ' ';
  return " " + modes + " ";
}

// Stopped, the terminal is the shell's (normal modes, the normal screen);
// continued, the program's modes and its whole picture come back over
// whatever was written meanwhile, and keys work as before.
TEST(TerminalSession, StoppedAndContinuedTheTerminalIsPutBackAndRepainted) {
  for (int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(strsignal(stop));
    TmuxProbe pane(80, 25, "TERMINAL_PROBE_JOB=1");
    ASSERT_TRUE(pane.wait_for_picture());
    pid_t pid = pane.probe_pid();
    ASSERT_EQ(kill(pid, stop), 0);
    ASSERT_TRUE(TmuxProbe::wait_until([&] {
      std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(status, line);
      size_t paren = line.rfind(')');
      return paren != std::string::npos && line.compare(paren + 2, 1, "T") == 0;
    })) << "the probe did not stop";
    if (stop == SIGTSTP) {
      EXPECT_TRUE(TmuxProbe::wait_until([&] { return pane.pane_format("#{alternate_on}") == "0"; }));
      std::string modes = tty_modes(pane);
      for (const char* mode : {" icanon ", " echo ", " isig "}) EXPECT_NE(modes.find(mode), std::string::npos) << modes;
    }
    write_to_tty(pane, "\x1b[5;12HWRITTEN WHILE STOPPED");
    ASSERT_TRUE(pane.wait_for_text("WRITTEN WHILE STOPPED"));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(TmuxProbe::wait_until([&] { return !pane.shows("WRITTEN WHILE STOPPED") && pane.shows("PROBE"); }))
        << "not repainted";
    EXPECT_EQ(pane.pane_format("#{alternate_on}"), "1");
    std::string modes = tty_modes(pane);
    for (const char* mode : {" -icanon ", " -echo "}) EXPECT_NE(modes.find(mode), std::string::npos) << modes;
    pane.send_keys("Left");
    ASSERT_TRUE(TmuxProbe::wait_until([&] { return !pane.codes().empty(); }));
    EXPECT_EQ(pane.codes(), std::vector<std::string>{"4B00"});
    pane.send_keys("q");
    ASSERT_TRUE(pane.wait_for_exit());
    EXPECT_EQ(pane.status(), 0);
  }
}

// A terminal without an alternate screen is left cleared, cursor shown,
// with only what the program says at its end, at a normal exit and at a
// signal's.
TEST(TerminalSession, TerminalWithoutAlternateScreenIsLeftCleared) {
  for (const char* term : {"linux", "vt100"}) {
    for (bool by_signal : {false, true}) {
      SCOPED_TRACE(std::string(term) + (by_signal ? " SIGTERM" : " normal exit"));
      TmuxProbe pane(80, 25, std::string("TERM=") + term);
      ASSERT_TRUE(pane.wait_for_picture()) << pane.file("err");
      EXPECT_EQ(pane.pane_format("#{alternate_on}"), "0");
      if (by_signal) ASSERT_EQ(kill(pane.probe_pid(), SIGTERM), 0);
      else pane.send_keys("q");
      ASSERT_TRUE(pane.wait_for_exit());
      EXPECT_EQ(pane.status(), by_signal ? 128 + SIGTERM : 0);
      EXPECT_EQ(pane.pane_format("#{cursor_flag}"), "1");
      std::vector<std::string> rows = pane.rows();
      ASSERT_FALSE(rows.empty());
      size_t first_blank = 0;
      if (!by_signal) {
        EXPECT_EQ(rows[0].rfind("terminal_probe: done", 0), 0u) << rows[0];
        first_blank = 1;
      }
      for (size_t r = first_blank; r < rows.size(); ++r)
        EXPECT_EQ(rows[r].find_first_not_of(' '), std::string::npos) << r << ": " << rows[r];
      // Nothing of the picture's colours is left either.
      std::string coloured;
      for (const std::string& row : pane.rows(true)) coloured += row;
      EXPECT_EQ(coloured.find("44m"), std::string::npos);
    }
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
