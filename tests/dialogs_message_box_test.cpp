// The message box of both programs in every mode, and selmask's quit
// confirmation: where they stand, their colours, their tones and what
// each key does.
#include <string>
#include <vector>

#include "dialogs_fixture.h"

namespace {

// Row 0 is the empty row above the text, so the first line of a text has row 1. BoxCase gives its
// corners in screen coordinates instead.
struct Line {
  int row, col;  // interior of the box
  const char* text;
  int attr;
};

struct BoxCase {
  const char* name;
  bool installer;
  // Mode 0 asks a question and returns the answer, 1 informs and returns, and 2 ends the program
  // once a key is read.
  int16_t mode;
  const char* text;
  int16_t centred;
  int top, left, bottom, right;
  int attr;
  const char* caption;  // nullptr: none
  int caption_attr;
  std::vector<Line> lines;
};

// A box without a question has 59 interior columns, and a centred line starts at (59 - length) / 2
// + 1: "Hello" has 5 characters and gets 28. A question's box is a column narrower, and the
// columns expected there agree with (57 - length) / 2: "Create it ?" with 11 gets 23. One line of
// text makes a box from row 9 to 13. Further lines push the bottom down, except in the installer's
// question and exit boxes, where three lines move the top to 8 and the bottom to 14.
const BoxCase box_cases[] = {
    {"selmask information, one line", false, 1, "Hello", 1, 9, 11, 13, 71, 94,
     " Press any key to continue ", 95, {{1, 28, "Hello", 94}}},
    {"selmask exit box, two lines", false, 2, "First line\nEnd", 1, 9, 11, 14, 71, 94,
     " Press any key to exit ", 95, {{1, 25, "First line", 94}, {2, 29, "End", 94}}},
    {"a trailing line break adds an empty line", false, 1, "Hello\n", 1, 9, 11, 14, 71, 94,
     " Press any key to continue ", 95, {{1, 28, "Hello", 94}, {2, 0, "", 94}}},
    {"lines not centred start at column 2", false, 1, "ab\ncdef", 0, 9, 11, 14, 71, 94,
     " Press any key to continue ", 95, {{1, 2, "ab", 94}, {2, 2, "cdef", 94}}},
    {"install information", true, 1, "Disk full", 1, 9, 11, 13, 71, 30,
     " Press any key to continue ", 31, {{1, 26, "Disk full", 30}}},
    {"install information grows downwards only", true, 1, "a\nb\nc", 1, 9, 11, 15, 71, 30,
     " Press any key to continue ", 31, {{1, 30, "a", 30}, {2, 30, "b", 30}, {3, 30, "c", 30}}},
    {"install exit box, three lines grow both ways", true, 2, "!! Fatal Error !!\n\nNo disk", 1,
     8, 11, 14, 71, 95, " Press any key to exit ", 95,
     {{1, 22, "!! Fatal Error !!", 95}, {2, 30, "", 95}, {3, 27, "No disk", 95}}},
    {"install question, one line", true, 0, "Create it ?", 1, 9, 12, 13, 71, 30, nullptr, 0,
     {{1, 23, "Create it ?", 31}}},
    {"install question, three lines", true, 0, "The directory\nC:\\KESTOR\ndoes not exist. Create ?", 1,
     8, 12, 14, 71, 30, nullptr, 0,
     {{1, 22, "The directory", 30}, {2, 24, "C:\\KESTOR", 30}, {3, 16, "does not exist. Create ?", 31}}},
};

class MessageBoxTest : public DialogsTest {};

TEST_F(MessageBoxTest, GeometryAndColoursOfEveryVariant) {
  for (const BoxCase& c : box_cases) {
    SCOPED_TRACE(c.name);
    start(nullptr);
    if (c.installer) use_installer();
    const std::vector<uint8_t> before = cells();
    // A question ignores x, so it needs an answer that it accepts; for the other two modes x will
    // do.
    type(c.mode == 0 ? "n" : "x");
    // message_box may return or end the program. Throwing -2 after the call turns a plain return
    // into a status that can be told from the real exit's 0.
    int status = exit_status_of([&] {
      message_box(c.mode, c.text, c.centred);
      throw ProgramExit{-2};  // returned
    });
    EXPECT_EQ(status, c.mode == 2 ? 0 : -2);
    if (c.mode != 2) {
      EXPECT_EQ(cells(), before);
    }
    EXPECT_EQ(exploding_depth(), 0);

    // The box as it stood while it waited for the key.
    const ScreenDump box = last_dump("key");
    ASSERT_FALSE(box.chars.empty());
    EXPECT_EQ(box.ch(c.top, c.left), U'\u2554');
    EXPECT_EQ(box.ch(c.bottom, c.right), U'\u255D');
    EXPECT_EQ(box.ch(c.top - 1, c.left), U' ');
    EXPECT_EQ(box.ch(c.bottom + 1, c.right), U' ');
    EXPECT_EQ(box.attr(c.top, c.left), c.attr);
    EXPECT_EQ(box.attr(c.top + 1, c.left + 1), c.attr);
    if (c.caption) {
      EXPECT_EQ(box.text(c.bottom, c.left + 5, std::string(c.caption).size()), u32(c.caption));
      EXPECT_EQ(box.attr(c.bottom, c.left + 5), c.caption_attr);
    } else {
      EXPECT_EQ(box.ch(c.bottom, c.left + 5), U'\u2550');
    }
    // Interior: an empty row, the lines, an empty row.
    const int in_top = c.top + 1, in_left = c.left + 1, width = c.right - c.left - 1;
    EXPECT_EQ(box.text(in_top, in_left, width), std::u32string(width, U' '));
    EXPECT_EQ(box.text(c.bottom - 1, in_left, width), std::u32string(width, U' '));
    for (const Line& line : c.lines) {
      std::string text = line.text;
      EXPECT_EQ(box.text(in_top + line.row, in_left + line.col, text.size()), u32(text))
          << "line " << line.row;
      if (text.empty()) continue;
      EXPECT_EQ(box.attr(in_top + line.row, in_left + line.col), line.attr);
      // A blank on the left proves that the text begins in this column and not earlier.
      EXPECT_EQ(box.ch(in_top + line.row, in_left + line.col - 1), U' ');
    }
    if (c.mode == 0) {
      // The default answer right after the question, the cursor on it.
      const Line& question = c.lines.back();
      // For "Create it ?" this gives row 10 + 1 = 11 and column 13 + 23 + 11 = 47, the cell right
      // behind the question mark.
      int row = in_top + question.row, col = in_left + question.col + std::string(question.text).size();
      EXPECT_EQ(box.ch(row, col), U'N');
      EXPECT_EQ(box.attr(row, col), 30);
      EXPECT_EQ(box.cursor_row, row);
      EXPECT_EQ(box.cursor_col, col);
      EXPECT_TRUE(box.cursor_shown);
    } else {
      EXPECT_FALSE(box.cursor_shown);
    }
  }
}

TEST_F(MessageBoxTest, SoundsFourTonesBeforeTheText) {
  type("x");
  message_box(1, "Hello", 1);
  std::vector<LoggedTone> heard = tones();
  ASSERT_EQ(heard.size(), 4u);
  const unsigned expected_hz[] = {1193, 596, 1193, 596};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(heard[i].hertz, expected_hz[i], 1) << i;
    EXPECT_NEAR(heard[i].ms, 55, 1) << i;  // one clock tick
  }
}

TEST_F(MessageBoxTest, LongLinesAreCutAt59Characters) {
  std::string line;
  // The changing letters make a shift by one column show up, which a run of equal ones would hide.
  for (int i = 0; i < 70; ++i) line += static_cast<char>('A' + i % 26);
  type("x");
  message_box(1, line.c_str(), 1);
  const ScreenDump box = last_dump("key");
  // Centred as 59 characters: from interior column 1, clipped at the edge.
  EXPECT_EQ(box.ch(11, 12), U' ');
  // Cut to 59 characters, the line starts at (59 - 59) / 2 + 1 = 1, screen column 13. That leaves
  // 58 cells up to column 70, so the last kept character is lost and the border at 71 stays whole.
  EXPECT_EQ(box.text(11, 13, 58), u32(line.substr(0, 58)));
  EXPECT_EQ(box.ch(11, 71), U'\u2551');
}

TEST_F(MessageBoxTest, AQuestionAsWideAsTheBoxStartsAtItsEdge) {
  // Centring on the question's narrower interior would put it one column
  // left of the box; it starts at the first interior column instead.
  use_installer();
  const std::string line(58, 'Q');
  type("n");
  EXPECT_EQ(message_box(0, line.c_str(), 1), 0);
  const ScreenDump box = last_dump("key");
  EXPECT_EQ(box.ch(11, 12), U'\u2551');
  EXPECT_EQ(box.text(11, 13, 58), u32(line));
  // The answer would come right behind the question, at column 13 + 58 = 71; the border there must
  // survive it.
  EXPECT_EQ(box.ch(11, 71), U'\u2551');
}

TEST_F(MessageBoxTest, LinesBeyondTheTenthAreDropped) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "Line " + std::to_string(i) + (i < 12 ? "\n" : "");
  type("x");
  message_box(1, text.c_str(), 1);
  const ScreenDump box = last_dump("key");
  EXPECT_EQ(box.ch(22, 71), U'\u255D');  // 10 lines: bottom 13 + 9
  EXPECT_EQ(box.text(20, 39, 7), U"Line 10");
  EXPECT_EQ(box.text(21, 12, 59), std::u32string(59, U' '));
  EXPECT_EQ(box.ch(23, 40), U' ');
}

TEST_F(MessageBoxTest, QuestionAnswers) {
  struct Case {
    const char* keys;
    int result;  // -1: the installation is aborted
  };
  // Enter takes the default N. In "xq7y" the first three keys are ignored and the question waits
  // on for the y. Esc is no answer but aborts, so message_box does not return and result keeps its
  // -1.
  const Case cases[] = {
      {"\r", 0}, {"n", 0}, {"N", 0}, {"y", 1}, {"Y", 1}, {"xq7y", 1}, {"\x1b", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << ::testing::PrintToString(std::string(c.keys)));
    start(nullptr);
    use_installer();
    const std::vector<uint8_t> before = cells();
    type(c.keys);
    int result = -1;
    int status = exit_status_of([&] {
      result = message_box(0, "Proceed ?", 1);
      throw ProgramExit{-2};
    });
    if (c.result < 0) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(abort_calls, 1);
      EXPECT_EQ(abort_depth, 0) << "the box closes before the abort";
    } else {
      EXPECT_EQ(status, -2);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(abort_calls, 0);
      EXPECT_EQ(cells(), before);
      EXPECT_FALSE(screen().cursor_visible);
    }
  }
}

TEST_F(MessageBoxTest, HelpOverAQuestionAndBackToIt) {
  // The installer's F1 hot key acts while the question waits.
  use_installer();
  // show_help runs from inside the question's wait for a key, so it must put back what lies under
  // its window before the question reads on.
  kit_hotkey(key::f1, show_help);
  const std::vector<uint8_t> before = cells();
  press({key::f1, key::esc, key::for_char('y')});
  EXPECT_EQ(message_box(0, "Proceed ?", 1), 1);
  EXPECT_EQ(exploding_depth(), 0);
  EXPECT_EQ(cells(), before);
  // Key reads: F1 at the question, Esc in the help window, y at the
  // question again, which looks as it did before the help.
  std::vector<ScreenDump> reads;
  for (ScreenDump& dump : dumps())
    if (dump.event == "key") reads.push_back(dump);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[1].text(8, 26, 22), U"  Installation  Help  ");
  EXPECT_EQ(reads[0].text(11, 37, 10), U"Proceed ?N");
  EXPECT_EQ(reads[2].chars, reads[0].chars);
  EXPECT_EQ(reads[2].attrs, reads[0].attrs);
}

TEST_F(MessageBoxTest, InstallerKeysOfTheInformationAndExitBoxes) {
  enum Outcome { returns, exits, aborts };
  struct Case {
    int16_t mode;
    uint16_t key;
    bool interrupted;
    Outcome outcome;
    int open_at_end;  // boxes still open when the program ends
  };
  // In the information box the interrupted flag matters for F1 but not for x: the extended key
  // aborts while the letter returns. In the exit box a plain Esc or Ctrl-C ends the program, yet
  // the extended keys 0x1B00 and Alt-X abort.
  const Case cases[] = {
      {1, key::for_char('x'), false, returns, 0},
      {1, key::enter, false, returns, 0},
      {1, key::f1, false, returns, 0},
      {1, key::esc, false, aborts, 0},
      {1, key::ctrl_c, false, aborts, 0},
      {1, key::alt_x, false, aborts, 0},
      {1, 0x1B00, false, aborts, 0},  // extended keys with codes 27 and 3
      {1, 0x0300, false, aborts, 0},
      {1, key::f1, true, aborts, 0},
      {1, key::for_char('x'), true, returns, 0},
      {2, key::for_char('x'), false, exits, 0},
      {2, key::f1, false, exits, 0},
      {2, key::esc, false, exits, 1},  // the box stays up for the exit
      {2, key::ctrl_c, false, exits, 0},
      {2, key::alt_x, false, aborts, 0},
      {2, 0x1B00, false, aborts, 0},
      {2, key::f1, true, aborts, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " key " << std::hex << c.key
                                      << " interrupted " << c.interrupted);
    start(nullptr);
    use_installer();
    interrupted = c.interrupted;
    press({c.key});
    int status = exit_status_of([&] {
      EXPECT_EQ(message_box(c.mode, "Something happened", 1), 1);
      throw ProgramExit{-2};
    });
    switch (c.outcome) {
      case returns:
        EXPECT_EQ(status, -2);
        EXPECT_EQ(exploding_depth(), 0);
        break;
      case exits:
        // Exits and aborts both end with status 0, so the abort counter has to tell them apart.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(abort_calls, 0);
        EXPECT_EQ(exit_depth, c.open_at_end);
        break;
      case aborts:
        EXPECT_EQ(status, 0);
        EXPECT_EQ(abort_calls, 1);
        EXPECT_EQ(abort_depth, c.open_at_end);
        break;
    }
    // An extended key arrives as two bytes; a second byte left behind would be taken by the next
    // read.
    EXPECT_TRUE(machine::keyboard().empty());
  }
}

TEST_F(MessageBoxTest, SelmaskBoxTakesAnyKeyWholly) {
  // An extended key is read as its two bytes; the next key stays.
  press({key::f1, key::for_char('a')});
  EXPECT_EQ(message_box(1, "Done", 1), 1);
  // Had the box read just the first byte of F1, this would return the second one and not 'a'.
  EXPECT_EQ(dos_getch(), 'a');

  press({key::esc});
  EXPECT_EQ(exit_status_of([] { message_box(2, "Unable to find", 1); }), 0);
  // selmask closes the box on Esc before it exits, while the installer leaves it open.
  EXPECT_EQ(exit_depth, 0);
}

class ConfirmQuitTest : public DialogsTest {};

TEST_F(ConfirmQuitTest, AnswersThatQuitAndAnswersThatReturn) {
  struct Case {
    const char* answer;
    bool quits;
  };
  const Case cases[] = {
      {"{Enter}", true}, {"Y", true}, {"y", true}, {"x{F1}{Enter}", true},
      {"N", false},      {"n", false}, {"{Esc}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    start(("{Until:Are you sure}" + std::string(c.answer)).c_str());
    kit_open_window(3, 9, 19, 70, 1, 112, 112);
    kit_print(2, 2, 112, "the dialog beneath");
    // Hidden before the snapshot, because the question shows a cursor of its own and has to leave
    // it as it was found.
    kit_hide_cursor();
    const std::vector<uint8_t> before = cells();
    int status = exit_status_of([] {
      confirm_quit();
      throw ProgramExit{-2};
    });
    if (c.quits) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_EQ(status, -2);
      EXPECT_EQ(cells(), before);
      EXPECT_EQ(exploding_depth(), 0);
      EXPECT_FALSE(screen().cursor_visible);
    }
  }
}

TEST_F(ConfirmQuitTest, TheQuestionInRedWithYAsDefault) {
  start("{Until:Are you sure}N");
  confirm_quit();
  const ScreenDump box = last_dump("key");
  EXPECT_EQ(box.ch(9, 16), U'\u250C');
  EXPECT_EQ(box.ch(13, 60), U'\u2518');
  EXPECT_EQ(box.attr(9, 16), 79);
  const std::u32string question = U" Are you sure you really want to quit? ";
  EXPECT_EQ(box.text(11, 17, question.size()), question);
  EXPECT_EQ(box.attr(11, 17), 78);
  EXPECT_EQ(box.attr(10, 17), 78);
  // The question has 39 characters, so the default Y and the cursor stand at 17 + 39 = 56.
  const int y_col = 17 + static_cast<int>(question.size());
  EXPECT_EQ(box.ch(11, y_col), U'Y');
  EXPECT_EQ(box.attr(11, y_col), 79);
  EXPECT_EQ(box.cursor_row, 11);
  EXPECT_EQ(box.cursor_col, y_col);
  EXPECT_TRUE(box.cursor_shown);

  std::vector<LoggedTone> heard = tones();
  ASSERT_EQ(heard.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(heard[i].hertz, i % 2 ? 397 : 596, 1) << i;
}

TEST_F(ConfirmQuitTest, KeysTypedBeforeItOpenedDoNotAnswer) {
  start("{Until:Are you sure}{Enter}");
  // This N waits in the keyboard before the question opens. It must be thrown away: if it
  // answered, confirm_quit would return, and the Enter sent after the text appears would not get
  // to quit.
  type("N");
  EXPECT_EQ(exit_status_of([] { confirm_quit(); }), 0);
}

TEST_F(ConfirmQuitTest, HotKeysRestAndComeBack) {
  // A lambda without captures, which is what a function pointer needs, can still reach a static.
  // The separate assignment of 0 makes a repeated run in one process start afresh.
  static int f1_presses;
  f1_presses = 0;
  start("{Until:Are you sure}{F1}N");
  kit_hotkey(key::f1, [] { ++f1_presses; });
  // Swapping nullptr in and the list straight back is a way to read which list is in service.
  HotKeyList* in_service = kit_hotkeys_swap(nullptr);
  kit_hotkeys_swap(in_service);
  confirm_quit();
  EXPECT_EQ(f1_presses, 0);
  EXPECT_EQ(kit_hotkeys_swap(nullptr), in_service);
}

TEST_F(ConfirmQuitTest, QuittingSelectsTheStartingDriveAgain) {
  test_support::ScratchDir drives("dialogs_drives_");
  setenv("DOS_DRIVE_C", drives.dir("c").c_str(), 1);
  setenv("DOS_DRIVE_D", drives.dir("d").c_str(), 1);
  start("{Until:Are you sure}Y");
  // DOS numbers drives from 0 for A, so 2 is C and 3 is D. The program has moved to D, and
  // quitting must go back to the saved C.
  saved_drive = 2;
  ASSERT_EQ(dos_set_drive(3), 0);
  EXPECT_EQ(exit_status_of([] { confirm_quit(); }), 0);
  EXPECT_EQ(dos_get_drive(), 2);
  // Removed again so that later tests do not find drives mapped to this test's scratch
  // directories.
  unsetenv("DOS_DRIVE_C");
  unsetenv("DOS_DRIVE_D");
}

}  // namespace
