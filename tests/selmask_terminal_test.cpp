// selmask's whole run in a real terminal (a tmux pane): the introduction,
// the mask entry, the patch and the closing box, in colour and in
// monochrome, at 80 by 25 and larger, across a resize, and Ctrl-C at the
// prompt; after every run the terminal is back in its normal mode.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform_terminal_tmux.h"
#include "selmask_harness.h"

using namespace selmask_test;

namespace {

const std::string original = std::string("MZ\x90\0", 4) + std::string(200, 'a') + "*.TXT" + std::string(50, 'b');

// A DOS drive C: with the editor in C:\DOS, and a pane that runs selmask
// from C:\.
class SelmaskPane {
 public:
  SelmaskPane(int width, int height, const std::string& env) : pane(width, height) {
    drive = fs::path(pane.dir()) / "C";
    fs::create_directories(drive / "DOS");
    std::ofstream(drive / "DOS/QBASIC.EXE", std::ios::binary) << original;
    pane.start(env + " DOS_DRIVE_C='" + drive.string() + "' DOS_PATH='C:\\DOS' '" + SELMASK_EXE + "'",
               drive.string());
  }
  // Where the 80 by 25 screen sits: the row and column of its top left.
  std::pair<int, int> origin() const {
    std::vector<std::string> rows = pane.rows();
    for (size_t r = 0; r < rows.size(); ++r) {
      size_t at = rows[r].find("SELMASK   Version 1.0");
      if (at != std::string::npos) return {static_cast<int>(r) - 24, static_cast<int>(at) - 3};
    }
    return {-1, -1};
  }
  // The text of the emulated screen's row, count columns from col.
  std::string screen_text(int row, int col, int count) const {
    auto [top, left] = origin();
    std::vector<std::string> rows = pane.rows();
    if (top < 0 || top + row >= static_cast<int>(rows.size())) return {};
    return utf8_columns(rows[top + row], left + col, count);
  }
  std::string editor() const { return read_file(drive / "DOS/QBASIC.EXE"); }

  TmuxPane pane;
  fs::path drive;
};

// A pane's rows as tmux captures them with their escape sequences, cut
// into cells with the PC attribute each shows: terminal colours back to PC
// colours, bold as the bright half of the foreground (a terminal of eight
// colours shows bright colours so), the terminal's default colours as
// light grey on black.
struct TerminalCell {
  std::string text;
  int attr;
};
std::vector<std::vector<TerminalCell>> terminal_cells(const std::vector<std::string>& rows) {
  static const int pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::vector<TerminalCell>> result;
  int fg = 7, bg = 0;
  bool bold = false;
  for (const std::string& row : rows) {
    std::vector<TerminalCell> cells;
    for (size_t i = 0; i < row.size();) {
      if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
        size_t end = row.find('m', i);
        if (end == std::string::npos) break;
        std::vector<int> codes;
        std::istringstream params(row.substr(i + 2, end - i - 2));
        for (std::string code; std::getline(params, code, ';');) codes.push_back(code.empty() ? 0 : std::stoi(code));
        if (codes.empty()) codes.push_back(0);
        for (int code : codes) {
          if (code == 0) fg = 7, bg = 0, bold = false;
          else if (code == 1) bold = true;
          else if (code == 22) bold = false;
          else if (code >= 30 && code <= 37) fg = pc_colour[code - 30];
          else if (code == 39) fg = 7;
          else if (code >= 40 && code <= 47) bg = pc_colour[code - 40];
          else if (code == 49) bg = 0;
          else if (code >= 90 && code <= 97) fg = pc_colour[code - 90] | 8;
          else if (code >= 100 && code <= 107) bg = pc_colour[code - 100];
        }
        i = end + 1;
        continue;
      }
      unsigned char lead = static_cast<unsigned char>(row[i]);
      size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      cells.push_back({row.substr(i, length), (bg << 4) | fg | (bold ? 8 : 0)});
      i += length;
    }
    result.push_back(cells);
  }
  return result;
}

TEST(SelmaskTerminal, IntroductionInTheTerminalIsTheScreenOfTheHeadlessRun) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  // The headless run's screen while the introduction waits for its key.
  ScratchDir scratch;
  fs::create_directories(scratch.root() / "C/DOS");
  write_file(scratch.root() / "C/DOS/QBASIC.EXE", original);
  RunResult headless = run_selmask({}, {{"DOS_DRIVE_C", (scratch.root() / "C").string()},
                                        {"DOS_PATH", "C:\\DOS"}, {"DOS_KEYS", "{Esc}"}},
                                   scratch.root() / "C", scratch.root() / "log");
  ASSERT_EQ(headless.status, 0);
  Screen expected = last_key_wait(headless.log);
  ASSERT_EQ(expected.rows(), 25);

  for (auto [width, height] : {std::pair{80, 25}, std::pair{100, 30}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    SelmaskPane s(width, height, "");
    ASSERT_TRUE(s.pane.wait_for_text("any other key to continue.")) << s.pane.file("err");
    auto [top, left] = s.origin();
    ASSERT_EQ(top, (height - 25) / 2);
    ASSERT_EQ(left, (width - 80) / 2);
    auto cells = terminal_cells(s.pane.rows(true));
    int text_differences = 0, attr_differences = 0;
    std::string first_difference;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        const TerminalCell& shown = cells.at(top + r).at(left + c);
        bool same_text = shown.text == expected.chars[r][c];
        bool same_attr = shown.attr == expected.attr(r, c);
        text_differences += !same_text;
        attr_differences += !same_attr;
        if ((!same_text || !same_attr) && first_difference.empty())
          first_difference = "row " + std::to_string(r) + " col " + std::to_string(c) + ": '" + shown.text +
                             "' " + std::to_string(shown.attr) + " vs '" + expected.chars[r][c] + "' " +
                             std::to_string(expected.attr(r, c));
      }
    }
    EXPECT_EQ(text_differences, 0) << first_difference;
    EXPECT_EQ(attr_differences, 0) << first_difference;
    s.pane.send_keys("Escape");
    ASSERT_TRUE(s.pane.wait_for_exit());
    EXPECT_EQ(s.pane.status(), 0);
    EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
  }
}

struct WholeRun {
  const char* name;
  int width, height;
  const char* env;
  int resize_width, resize_height;  // 0: no resize during the mask entry
};

TEST(SelmaskTerminal, WholeRunPatchesAndPutsTheTerminalBack) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const WholeRun runs[] = {
      {"colour at 80x25", 80, 25, "", 0, 0},
      {"monochrome at 100x30", 100, 30, "NO_COLOR=1", 0, 0},
      {"resized during the mask entry", 80, 25, "", 120, 40},
  };
  for (const WholeRun& run : runs) {
    SCOPED_TRACE(run.name);
    SelmaskPane s(run.width, run.height, run.env);
    ASSERT_TRUE(s.pane.wait_for_text("This program is used to change the file selection mask")) << s.pane.file("err");
    // Interior row 3 of the window over rows 3 to 19, columns 9 to 70.
    EXPECT_EQ(s.screen_text(7, 12, 55), "This program is used to change the file selection mask ");
    EXPECT_EQ(s.screen_text(3, 9, 1), "┌");
    EXPECT_EQ(s.screen_text(5, 9, 3), "╞══");
    std::string coloured;
    for (const std::string& row : s.pane.rows(true)) coloured += row;
    // The desktop's blue background is sent as a colour only in colour.
    bool has_blue_background = coloured.find("44m") != std::string::npos ||
                               coloured.find(";44") != std::string::npos;
    EXPECT_EQ(has_blue_background, std::string(run.env).empty());

    s.pane.send_keys("Enter");
    ASSERT_TRUE(s.pane.wait_for_text("Enter New File Extension Mask Value"));
    if (run.resize_width) {
      s.pane.resize(run.resize_width, run.resize_height);
      ASSERT_TRUE(TmuxPane::wait_until([&] {
        return s.origin() == std::make_pair((run.resize_height - 25) / 2, (run.resize_width - 80) / 2);
      })) << "screen not centred after the resize";
      EXPECT_EQ(s.screen_text(11, 18, 37), "Enter New File Extension Mask Value  ");
    }
    s.pane.send_keys("C-x BAS Enter");
    ASSERT_TRUE(s.pane.wait_for_text("'QBASIC.EXE' successfully updated.")) << s.pane.file("err");
    s.pane.send_keys("x");
    ASSERT_TRUE(s.pane.wait_for_exit());
    EXPECT_EQ(s.pane.status(), 0);
    EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
    EXPECT_TRUE(s.pane.shell_reads_a_line());
    std::string patched = original;
    patched.replace(patched.find("TXT"), 3, "BAS");
    EXPECT_EQ(s.editor(), patched);
    EXPECT_EQ(read_file(s.drive / "DOS/QBASIC.BAK"), original);
  }
}

TEST(SelmaskTerminal, CtrlCAtThePromptEndsWithNothingChanged) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SelmaskPane s(80, 25, "");
  ASSERT_TRUE(s.pane.wait_for_text("This program is used to change")) << s.pane.file("err");
  s.pane.send_keys("Enter");
  ASSERT_TRUE(s.pane.wait_for_text("Enter New File Extension Mask Value"));
  s.pane.send_keys("C-c");
  ASSERT_TRUE(s.pane.wait_for_exit());
  EXPECT_EQ(s.pane.status(), 0);
  EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
  EXPECT_TRUE(s.pane.shell_reads_a_line());
  EXPECT_EQ(s.editor(), original);
  EXPECT_FALSE(fs::exists(s.drive / "DOS/QBASIC.BAK"));
}

// A setting that cannot be used is refused before curses starts: the
// message is on the user's normal screen, not a byte of the alternate
// screen was sent, and the terminal is as it was.
TEST(SelmaskTerminal, SettingRefusedAtStartNeverTouchesTheTerminal) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SelmaskPane s(80, 25, "DOS_CWD='C:\\NOWHERE'");
  ASSERT_TRUE(s.pane.wait_for_exit());
  EXPECT_EQ(s.pane.status(), 1);
  EXPECT_EQ(s.pane.file("err"), "selmask: DOS_CWD names C:\\NOWHERE, which does not exist\n");
  EXPECT_EQ(s.pane.file("output"), "");
  EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
  EXPECT_TRUE(s.pane.shell_reads_a_line());
  EXPECT_EQ(s.editor(), original);
}

// Alt with a digit, a punctuation key or Backspace is not Esc: the field
// stays, and the keys typed after them arrive.
TEST(SelmaskTerminal, AltWithANonLetterDoesNotEndTheEntry) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SelmaskPane s(80, 25, "");
  ASSERT_TRUE(s.pane.wait_for_text("This program is used to change")) << s.pane.file("err");
  s.pane.send_keys("Enter");
  ASSERT_TRUE(s.pane.wait_for_text("Enter New File Extension Mask Value"));
  s.pane.send_keys("C-x M-1 M-, M-BSpace B");
  s.pane.send_keys("A S");
  ASSERT_TRUE(TmuxPane::wait_until([&] { return s.screen_text(11, 55, 3) == "BAS" || s.pane.status() >= 0; }));
  EXPECT_EQ(s.pane.status(), -1) << "the program ended";
  s.pane.send_keys("Enter");
  ASSERT_TRUE(s.pane.wait_for_text("'QBASIC.EXE' successfully updated.")) << s.pane.file("err");
  s.pane.send_keys("x");
  ASSERT_TRUE(s.pane.wait_for_exit());
  EXPECT_EQ(s.pane.status(), 0);
}

// A paste far longer than the field fills the 15-key buffer, the rest is
// dropped with a bell, and a Ctrl-C after it ends the program at once.
TEST(SelmaskTerminal, LongPasteThenCtrlCEndsTheProgram) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SelmaskPane s(80, 25, "");
  ASSERT_TRUE(s.pane.wait_for_text("This program is used to change")) << s.pane.file("err");
  s.pane.send_keys("Enter");
  ASSERT_TRUE(s.pane.wait_for_text("Enter New File Extension Mask Value"));
  std::string paste;
  for (int i = 0; i < 5000; ++i) paste += static_cast<char>('A' + i % 26);
  s.pane.send_keys("-l " + paste);
  s.pane.send_keys("C-c");
  auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.pane.wait_for_exit()) << "still running 30 s after the Ctrl-C";
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  std::printf("ended %.3f s after the Ctrl-C that followed a paste of 5000 characters\n", seconds);
  RecordProperty("seconds_after_ctrl_c", std::to_string(seconds));
  EXPECT_EQ(s.pane.status(), 0);
  EXPECT_TRUE(s.pane.terminal_modes_normal()) << s.pane.file("stty");
  EXPECT_EQ(s.editor(), original);
  std::string output = s.pane.file("output");
  size_t bells = std::count(output.begin(), output.end(), '\a');
  EXPECT_GE(bells, 1u);
  EXPECT_LE(bells, 3u) << "one bell for a burst of dropped keys";
}

bool strace_installed() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// A pass slowed down by a slow disk (every write to the work file delayed)
// shows its progress as it goes: the bar partly filled, a percent between.
TEST(SelmaskTerminal, SlowPassShowsTheBarMove) {
  if (!TmuxPane::tmux_installed() || !strace_installed()) GTEST_SKIP() << "tmux or strace is not installed";
  TmuxPane pane(80, 25);
  fs::path drive = fs::path(pane.dir()) / "C";
  fs::create_directories(drive / "DOS");
  std::string editor = original + std::string(16 * 1024 * 1024 - original.size(), 'e');
  write_file(drive / "DOS/QBASIC.EXE", editor);
  // 64 writes of 256 KiB, each held up 150 ms: a pass of about ten seconds.
  // (A leak check cannot run under a tracer: a sanitized build skips it.)
  pane.start("strace -f -o /dev/null -e trace=write -e inject=write:delay_enter=150000 -P '" +
                 (drive / "QBASIC.MOD").string() + "' env ASAN_OPTIONS=detect_leaks=0 DOS_DRIVE_C='" + drive.string() +
                 "' DOS_PATH='C:\\DOS' '" + SELMASK_EXE + "'",
             drive.string());
  ASSERT_TRUE(pane.wait_for_text("This program is used to change")) << pane.file("err");
  pane.send_keys("Enter");
  ASSERT_TRUE(pane.wait_for_text("Enter New File Extension Mask Value"));
  pane.send_keys("C-x BAS Enter");
  // A capture mid-pass: filled and empty cells on the bar's row, and the
  // percent beside it neither 0 nor 100.
  int percent = -1;
  bool partly_filled = false;
  ASSERT_TRUE(TmuxPane::wait_until([&] {
    for (const std::string& row : pane.rows()) {
      size_t sign = row.find('%');
      if (sign == std::string::npos || sign < 3) continue;
      int value = std::atoi(row.substr(sign - 3, 3).c_str());
      bool filled = row.find("\u2588") != std::string::npos, empty = row.find("\u2592") != std::string::npos;
      if (value >= 1 && value <= 99 && filled && empty) {
        percent = value;
        partly_filled = true;
        return true;
      }
    }
    return pane.shows("successfully updated");
  })) << pane.file("err");
  EXPECT_TRUE(partly_filled) << "no capture showed the pass half way";
  EXPECT_GE(percent, 1);
  EXPECT_LE(percent, 99);
  ASSERT_TRUE(pane.wait_for_text("'QBASIC.EXE' successfully updated.")) << pane.file("err");
  pane.send_keys("x");
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.status(), 0);
}

// The first child of a process (its task's children list), or "".
std::string first_child(const std::string& pid) {
  std::string child;
  std::ifstream(("/proc/" + pid + "/task/" + pid + "/children").c_str()) >> child;
  return child;
}

// A pass held up for a second and a half (a disk spinning up, a stop and
// a continue) is still working when it goes on: none of its keyboard
// polls, from the work file's creation to its rename, waits for input.
// The pass is traced (its own thread, which alone reads the terminal) and
// slowed by 20 ms per read so that the stop lands half way; a poll that
// naps shows as poll(..., 10).
TEST(SelmaskTerminal, StalledPassNeverNaps) {
  if (!TmuxPane::tmux_installed() || !strace_installed()) GTEST_SKIP() << "tmux or strace is not installed";
  TmuxPane pane(80, 25);
  fs::path drive = fs::path(pane.dir()) / "C";
  fs::create_directories(drive / "DOS");
  write_file(drive / "DOS/QBASIC.EXE", original + std::string(64 * 1024 * 1024 - original.size(), 'e'));
  const fs::path trace = fs::path(pane.dir()) / "trace";
  pane.start("strace -o '" + trace.string() +
                 "' -e trace=read,poll,ppoll,select,pselect6,openat,rename,renameat,renameat2"
                 " -e inject=read:delay_exit=20000:when=40+ env ASAN_OPTIONS=detect_leaks=0 DOS_DRIVE_C='" +
                 drive.string() + "' DOS_PATH='C:\\DOS' '" + SELMASK_EXE + "'",
             drive.string());
  ASSERT_TRUE(pane.wait_for_text("This program is used to change")) << pane.file("err");
  pane.send_keys("Enter");
  ASSERT_TRUE(pane.wait_for_text("Enter New File Extension Mask Value"));
  const std::string program = first_child(first_child(pane.pane_format("#{pane_pid}")));
  ASSERT_FALSE(program.empty());
  pane.send_keys("C-x BAS Enter");
  ASSERT_TRUE(TmuxPane::wait_until([&] {
    for (const std::string& row : pane.rows()) {
      size_t sign = row.find('%');
      int percent = sign == std::string::npos || sign < 3 ? 0 : std::atoi(row.substr(sign - 3, 3).c_str());
      if (percent >= 10 && percent <= 60) return true;
    }
    return false;
  })) << "no capture showed the pass half way";
  ASSERT_EQ(kill(std::stoi(program), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(kill(std::stoi(program), SIGCONT), 0);
  ASSERT_TRUE(pane.wait_for_text("'QBASIC.EXE' successfully updated.")) << pane.file("err");
  pane.send_keys("x");
  ASSERT_TRUE(pane.wait_for_exit());
  EXPECT_EQ(pane.status(), 0);

  std::ifstream lines(trace);
  bool in_pass = false;
  int polls = 0;
  std::vector<std::string> napping;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("QBASIC.MOD\"") == std::string::npos) {
      if (in_pass && line.rfind("poll(", 0) == 0) {
        ++polls;
        if (line.find("], 1, 0)") == std::string::npos) napping.push_back(line);
      }
      continue;
    }
    if (line.rfind("openat(", 0) == 0 && line.find("O_CREAT") != std::string::npos) in_pass = true;
    if (line.rfind("rename", 0) == 0) break;
  }
  EXPECT_GT(polls, 0) << "no poll of the terminal during the pass";
  EXPECT_TRUE(napping.empty()) << napping.size() << " polls waited for input, the first: " << napping.front();
}

// The processor time (user and system, in clock ticks) a process has used.
long cpu_ticks(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Waiting in its field, which polls the keyboard in a loop, the program
// naps between polls once nothing has changed for a while: it does not
// keep a processor busy.
TEST(SelmaskTerminal, WaitingInTheFieldLeavesTheProcessorAlone) {
  if (!TmuxPane::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SelmaskPane s(80, 25, "");
  ASSERT_TRUE(s.pane.wait_for_text("This program is used to change")) << s.pane.file("err");
  s.pane.send_keys("Enter");
  ASSERT_TRUE(s.pane.wait_for_text("Enter New File Extension Mask Value"));
  std::string shell = s.pane.pane_format("#{pane_pid}");
  std::string pid;
  std::ifstream(("/proc/" + shell + "/task/" + shell + "/children").c_str()) >> pid;
  ASSERT_FALSE(pid.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the first second of polls
  long before = cpu_ticks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long used = cpu_ticks(pid) - before;
  long ticks_per_second = sysconf(_SC_CLK_TCK);
  std::printf("%ld of %ld ticks used in 2 s in the field\n", used, 2 * ticks_per_second);
  EXPECT_LT(used, ticks_per_second / 2) << "a quarter of the time or more";
  s.pane.send_keys("C-c");
  ASSERT_TRUE(s.pane.wait_for_exit());
}

}  // namespace
