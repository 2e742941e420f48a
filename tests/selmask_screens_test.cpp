// The screens of a headless run: the desktop, status line and the
// introductory window cell by cell, the keys that end or continue the
// introduction, and the mask entry with what it leaves in the patched file.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selmask_harness.h"

namespace {

using namespace selmask_test;

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(exe_, make_qbasic(3000, {100}));
    env_ = {{"DOS_DRIVE_C", (scratch_ / "C").string()}, {"DOS_PATH", "C:\\DOS"}};
  }
  RunResult run(const std::string& keys) {
    auto env = env_;
    env["DOS_KEYS"] = keys;
    return run_selmask({}, env, scratch_ / "C", scratch_ / "log");
  }
  ScratchDir scratch_;
  fs::path exe_ = scratch_ / "C/DOS/QBASIC.EXE";
  std::map<std::string, std::string> env_;
};

struct Text {
  int row;
  int col;
  int attr;
  std::string text;
};

// Interior of the introductory window: screen row 4, column 10.
constexpr int intro_row = 4;
constexpr int intro_col = 10;

TEST_F(Screens, IntroductionShowsItsTextsAtTheirPlaces) {
  RunResult result = run("{Esc}");
  ASSERT_EQ(result.status, 0);
  Screen screen = last_key_wait(result.log);
  ASSERT_EQ(screen.rows(), 25);

  const std::string title = "File Selection Mask Modifier for EDIT.COM";
  ASSERT_LE(title.size(), 46u);
  const std::vector<Text> texts = {
      {0, 2, 116, "SELMASK"},
      {0, 56 - static_cast<int>(title.size()), 113, title},
      {3, 2, 112, "This program is used to change the file selection mask"},
      {4, 2, 112, "used by '"},
      {4, 11, 113, "QBASIC.EXE"},
      {4, 21, 112, "' for the '"},
      {4, 32, 113, "EDIT.COM"},
      {4, 40, 112, "' program."},
      {6, 2, 112, "By default, when you attempt to open an existing file,"},
      {7, 2, 112, "the '"},
      {7, 7, 113, "EDIT"},
      {7, 11, 112, "' program uses '"},
      {7, 27, 113, "*.TXT"},
      {7, 32, 112, "' as the file selection"},
      {8, 2, 112, "mask. In other words, a list of all the files in your"},
      {9, 2, 112, "current directory that end in '"},
      {9, 33, 113, "TXT"},
      {9, 36, 112, "' will be displayed"},
      {10, 2, 112, "in the '"},
      {10, 10, 113, "FILES"},
      {10, 15, 112, "' selection area."},
      {12, 2, 112, "This program will allow you to modify the mask value."},
      {14, 5, 113, "Press "},
      {14, 11, 116, "[ESC]"},
      {14, 16, 113, " to exit,  any other key to continue."},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.text);
    int count = static_cast<int>(t.text.size());
    EXPECT_EQ(screen.text(intro_row + t.row, intro_col + t.col, count), t.text);
    EXPECT_TRUE(screen.all_attr(intro_row + t.row, intro_col + t.col, count, t.attr));
  }
  // The title leaves a blank column after the short name and ends at
  // interior column 55.
  EXPECT_EQ(screen.text(intro_row, intro_col + 9, 56 - 9 - static_cast<int>(title.size())),
            std::string(56 - 9 - title.size(), ' '));
  EXPECT_EQ(screen.text(intro_row, intro_col + 56, 4), "    ");

  // The line under the titles: double horizontal with single-vertical
  // junctions in the border.
  std::string line;
  for (int i = 0; i < 60; ++i) line += "═";
  EXPECT_EQ(screen.text(intro_row + 1, intro_col, 60), line);
  EXPECT_EQ(screen.text(intro_row + 1, intro_col - 1, 1), "╞");
  EXPECT_EQ(screen.text(intro_row + 1, intro_col + 60, 1), "╡");
  // Single-line border, and the shadow beside and under the window.
  EXPECT_EQ(screen.text(3, 9, 1), "┌");
  EXPECT_EQ(screen.text(19, 70, 1), "┘");
  EXPECT_TRUE(screen.all_attr(3, 9, 62, 112));
  for (int row = 4; row <= 20; ++row) EXPECT_TRUE(screen.all_attr(row, 71, 2, 8)) << row;
  EXPECT_TRUE(screen.all_attr(20, 11, 62, 8));

  // Desktop: half blocks, cyan on blue, where nothing covers it.
  EXPECT_EQ(screen.text(0, 0, 3), "▌▌▌");
  EXPECT_TRUE(screen.all_attr(0, 0, 80, 19));
  EXPECT_TRUE(screen.all_attr(23, 0, 80, 19));
  // Status line.
  EXPECT_EQ(screen.row_text(24),
            "   SELMASK   Version 1.0" + std::string(44, ' ') + "[ESC] Quit  ");
  EXPECT_TRUE(screen.all_attr(24, 0, 2, 119));
  EXPECT_TRUE(screen.all_attr(24, 2, 22, 113));
  EXPECT_TRUE(screen.all_attr(24, 24, 44, 119));
  EXPECT_TRUE(screen.all_attr(24, 68, 5, 116));
  EXPECT_TRUE(screen.all_attr(24, 74, 5, 112));
  EXPECT_TRUE(screen.all_attr(24, 79, 1, 119));
  // The cursor is hidden while the window waits.
  EXPECT_NE(screen.header.find("hidden"), std::string::npos);
}

// The introductory window (rows 3 to 19, columns 9 to 70) grows out of its
// centre: seven frames, each followed by 50 ms, then the full window.
TEST_F(Screens, IntroductionExplodesThroughItsFramesEvery50Ms) {
  env_["DOS_SCREEN_LOG_FRAMES"] = "1";
  RunResult result = run("{Esc}");
  ASSERT_EQ(result.status, 0);
  std::vector<Screen> frames;
  for (const Screen& dump : parse_dumps(result.log))
    if (dump.header.rfind("=== delay", 0) == 0) frames.push_back(dump);
  ASSERT_GE(frames.size(), 7u);
  const struct {
    int top, left, bottom, right;
  } rectangles[] = {{10, 30, 12, 49}, {9, 27, 13, 52}, {8, 24, 14, 55}, {7, 21, 15, 58},
                    {6, 18, 16, 61},  {5, 15, 17, 64}, {4, 12, 18, 67}};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const Screen& frame = frames[k];
    // A pause's dump is stamped with the time at which the pause ends.
    EXPECT_EQ(frame.header.rfind("=== delay at " + std::to_string(50 * (k + 1)) + " ms", 0), 0u)
        << frame.header;
    auto [top, left, bottom, right] = rectangles[k];
    EXPECT_EQ(frame.text(top, left, 1), "┌");
    EXPECT_EQ(frame.text(top, right, 1), "┐");
    EXPECT_EQ(frame.text(bottom, left, 1), "└");
    EXPECT_EQ(frame.text(bottom, right, 1), "┘");
    // Nothing of a larger frame yet: the cell outside the corner is desktop.
    EXPECT_EQ(frame.text(top - 1, left - 3, 1), "▌");
  }
  Screen full = last_key_wait(result.log);
  EXPECT_EQ(full.header.rfind("=== key at 350 ms", 0), 0u) << full.header;
  EXPECT_EQ(full.text(3, 9, 1), "┌");
  EXPECT_EQ(full.text(19, 70, 1), "┘");
}

TEST_F(Screens, IntroductionKeys) {
  struct Case {
    const char* keys;
    bool goes_on;
  };
  const Case cases[] = {
      {"{Esc}", false},       {"{Ctrl-C}", false}, {"{Alt-X}", false}, {"{Break}", false},
      {"{Enter}{Esc}", true}, {"a{Esc}", true},    {"{F1}{Esc}", true}, {"X{Esc}", true},
  };
  const std::string before = read_file(exe_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    RunResult result = run(c.keys);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    bool asked = result.log.find("Enter New File Extension Mask Value") != std::string::npos;
    EXPECT_EQ(asked, c.goes_on);
    // The exit puts the cursor on row 23, column 1, shown again.
    EXPECT_NE(last_dump(result.log).header.find("cursor 23,1 shown"), std::string::npos);
    EXPECT_EQ(read_file(exe_), before);
    EXPECT_FALSE(fs::exists(scratch_ / "C/DOS/QBASIC.BAK"));
    EXPECT_FALSE(fs::exists(scratch_ / "C/QBASIC.MOD"));
  }
}

TEST_F(Screens, MaskEntryWindowAndField) {
  RunResult result = run("{Enter}");  // the field then waits for a key in vain
  EXPECT_EQ(result.status, 124);
  Screen screen = last_dump(result.log);
  EXPECT_EQ(screen.text(9, 15, 1), "╔");
  EXPECT_EQ(screen.text(13, 61, 1), "╝");
  EXPECT_EQ(screen.text(9, 27, 22), "  Process Infomation  ");
  EXPECT_TRUE(screen.all_attr(9, 27, 22, 113));
  EXPECT_EQ(screen.text(11, 18, 37), "Enter New File Extension Mask Value  ");
  EXPECT_TRUE(screen.all_attr(11, 18, 37, 112));
  // The field: four cells, yellow on black, prefilled with "*".
  EXPECT_EQ(screen.text(11, 55, 4), "*   ");
  EXPECT_TRUE(screen.all_attr(11, 55, 4, 14));
  EXPECT_NE(screen.header.find("cursor 11,56 shown"), std::string::npos);
}

// The mask typed, seen in the patched file: "*." and then the three bytes.
TEST_F(Screens, MaskEntryLeavesTheTextAsTyped) {
  struct Case {
    const char* keys;
    std::string mask3;
  };
  const Case cases[] = {
      {"{Enter}", std::string("*\0\0", 3)},
      {"{Bksp}DOC{Enter}", "DOC"},
      {"{Bksp}doc{Enter}", "doc"},
      {"{Ctrl-X}DO{Enter}", std::string("DO\0", 3)},
      {"{Bksp}D C{Enter}", "D C"},
      {"{Bksp}??{Enter}", std::string("??\0", 3)},
      {"{Ctrl-X}{Enter}", std::string("\0\0\0", 3)},
  };
  const std::string original = make_qbasic(3000, {100});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    write_file(exe_, original);
    fs::remove(scratch_ / "C/DOS/QBASIC.BAK");
    RunResult result = run(std::string("{Enter}") + c.keys + "{Until:successfully updated}x");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(exe_) == patched(original, {100}, c.mask3));
  }
}

TEST_F(Screens, DecimalPointIsRefusedAndTheFieldComesBackUnchanged) {
  for (const char* typed : {".", "D.C", "DO.", ".OC"}) {
    SCOPED_TRACE(typed);
    RunResult result = run(std::string("{Enter}{Ctrl-X}") + typed +
                           "{Enter}{Until:No decimal points are allowed.}x");
    EXPECT_EQ(result.status, 124);  // the field waits again
    Screen box = last_key_wait(result.log);
    EXPECT_EQ(box_lines(box, 3),
              (std::vector<std::string>{"Specify a 3 characture extension only!", "",
                                        "No decimal points are allowed."}));
    EXPECT_NE(box.row_text(15).find(" Press any key to continue "), std::string::npos);
    Screen field = last_dump(result.log);
    EXPECT_FALSE(field.contains("No decimal points"));
    std::string shown = std::string(typed) + std::string(4 - std::strlen(typed), ' ');
    EXPECT_EQ(field.text(11, 55, 4), shown);
    EXPECT_EQ(field.text(11, 18, 37), "Enter New File Extension Mask Value  ");
  }
  // A dot refused earlier may stay behind the end of a shorter text, where
  // the editor never sees it: that text has no dot and is taken.
  {
    const std::string original = read_file(exe_);
    RunResult result =
        run("{Enter}{Ctrl-X}DO.{Enter}{Until:No decimal points are allowed.}x{Ctrl-X}a{Enter}"
            "{Until:successfully updated}x");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(last_key_wait(result.log).contains("'QBASIC.EXE' successfully updated."));
    std::string bytes = read_file(exe_);
    EXPECT_EQ(bytes.substr(100, 3), std::string("*.a", 3));
    EXPECT_EQ(bytes[103], '\0');
    write_file(exe_, original);
    fs::remove(scratch_ / "C/DOS/QBASIC.BAK");
  }
  // After the box the text is edited, not retyped: Bksp takes the dot.
  const std::string original = read_file(exe_);
  RunResult result =
      run("{Enter}{Ctrl-X}DO.{Enter}{Until:No decimal points are allowed.}x{Bksp}C{Enter}"
          "{Until:successfully updated}x");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(read_file(exe_) == patched(original, {100}, "DOC"));
}

TEST_F(Screens, MaskFieldKeysThatEndTheRunChangeNothing) {
  struct Case {
    const char* keys;
    const char* seen;  // a text the run must have shown
  };
  const Case cases[] = {
      {"{Enter}DOC{Esc}", "Enter New File Extension Mask Value"},
      {"{Enter}{Ctrl-C}", "Enter New File Extension Mask Value"},
      {"{Enter}{Alt-X}{Until:really want to quit}y", "Are you sure you really want to quit?"},
      {"{Enter}{Alt-X}{Until:really want to quit}{Enter}", "Are you sure you really want to quit?"},
      // No: back in the field, which Esc then leaves.
      {"{Enter}{Alt-X}{Until:really want to quit}n{Esc}", "Are you sure you really want to quit?"},
      {"{Enter}{F1}{Until:  Help  }{Esc}{Esc}", "  Help  "},
  };
  const std::string before = read_file(exe_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    RunResult result = run(c.keys);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.log.find(c.seen), std::string::npos);
    EXPECT_EQ(read_file(exe_), before);
    EXPECT_FALSE(fs::exists(scratch_ / "C/DOS/QBASIC.BAK"));
    EXPECT_FALSE(fs::exists(scratch_ / "C/QBASIC.MOD"));
    EXPECT_EQ(result.log.find("Locating"), std::string::npos);
  }
}

// F1 in the mask field: the help window (rows 8 to 19, columns 5 to 68)
// explains the mask and the field's keys, each line at interior column 3
// in yellow on black, inside the double border; Esc closes it and the
// field comes back as it was.
TEST_F(Screens, HelpWindowExplainsTheMaskAndTheFieldsKeys) {
  RunResult result = run("{Enter}{Ctrl-X}DO{F1}{Esc}{Esc}");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<Screen> dumps = parse_dumps(result.log);
  const Screen* help = nullptr;
  const Screen* field_after = nullptr;
  for (const Screen& dump : dumps) {
    if (help == nullptr && dump.event == "key" && dump.text(8, 33, 8) == "  Help  ") {
      help = &dump;
    } else if (help != nullptr && field_after == nullptr && dump.event == "key") {
      field_after = &dump;
    }
  }
  ASSERT_NE(help, nullptr);
  const char* const lines[] = {
      "The mask is the file extension that EDIT's File Open",
      "dialog lists in place of TXT: up to three characters,",
      "such as DOC or BAS, without a decimal point.",
      "Type it and press Enter to patch QBASIC.EXE with it.",
      "Left, Right, Home and End move, Backspace and Del delete,",
      "Ins switches insert and overtype, Ctrl-X clears the field.",
      "Esc in the field ends the program and changes nothing;",
      "Alt-X asks first. Esc closes this help window.",
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(lines[i]);
    const int row = 10 + i, length = static_cast<int>(std::strlen(lines[i]));
    EXPECT_EQ(help->text(row, 6, 62), "   " + std::string(lines[i]) + std::string(59 - length, ' '));
    EXPECT_TRUE(help->all_attr(row, 9, length, 14));
    EXPECT_EQ(help->text(row, 5, 1), "║");
    EXPECT_EQ(help->text(row, 68, 1), "║");
  }
  EXPECT_EQ(help->text(9, 6, 62), std::string(62, ' '));
  EXPECT_EQ(help->text(18, 6, 62), std::string(62, ' '));
  EXPECT_EQ(help->text(19, 10, 13), " [ESC] Abort ");
  EXPECT_TRUE(help->all_attr(19, 10, 7, 2));

  // Back in the field: the text typed before F1, the cursor after it.
  ASSERT_NE(field_after, nullptr);
  EXPECT_EQ(field_after->find_row("Help  "), -1);
  const int field_row = field_after->find_row("Enter New File Extension Mask Value");
  ASSERT_GE(field_row, 0);
  EXPECT_EQ(field_after->text(field_row, 16 + 39, 4), "DO  ");
  EXPECT_EQ(field_after->cursor_col, 16 + 39 + 2);
}

// The demo drive's stand-in editor file: an "MZ" program with the mask
// where an editor keeps it, and a second one across a block's end.
TEST(DemoDrive, StandInEditorFileIsPatchedWhole) {
  // As the build's generator made it, for every host.
  const fs::path stand_in = STAND_IN_QBASIC;
  if (!fs::exists(stand_in)) GTEST_SKIP() << "the stand-in editor has not been built";
  ScratchDir scratch;
  const fs::path exe = scratch / "C/DOS/QBASIC.EXE";
  fs::create_directories(exe.parent_path());
  fs::copy_file(stand_in, exe);
  const std::string original = read_file(exe);
  EXPECT_EQ(original.substr(0, 2), "MZ");
  EXPECT_LT(original.size(), 16u * 1024);
  std::vector<size_t> masks;
  for (size_t at = original.find("TXT"); at != std::string::npos; at = original.find("TXT", at + 1))
    masks.push_back(at);
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(original.substr(masks[0] - 2, 5), "*.TXT");
  EXPECT_EQ(masks[1], 2u * 2048 - 1);  // its 'T' is the second block's last byte

  std::map<std::string, std::string> env = {{"DOS_DRIVE_C", (scratch / "C").string()},
                                            {"DOS_PATH", "C:\\DOS"}};
  for (const char* mask : {"DOC", "BAT"}) {
    SCOPED_TRACE(mask);
    env["DOS_KEYS"] = std::string("{Enter}{Ctrl-X}") + mask + "{Enter}{Until:Press any key}x";
    RunResult result = run_selmask({}, env, scratch / "C", scratch / "log");
    EXPECT_EQ(result.status, 0);
    std::string expected = original;
    for (size_t at : masks) expected.replace(at, 3, mask);
    EXPECT_TRUE(read_file(exe) == expected);
    EXPECT_TRUE(read_file(scratch / "C/DOS/QBASIC.BAK") == original);
  }
}

}  // namespace
