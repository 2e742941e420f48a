// The input field's editing keys and their refusals, its help window and
// its ways out (Enter, Esc, Alt-X, an interruption in the installer).
#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"

namespace {

// The field's dialog: interior origin at screen row 9, column 6; the label
// "Mask: " at interior (1, 3), so the edit area starts at screen (10, 15).
constexpr int field_row = 10, field_col = 15;
// The high byte is the scan code of the X key, the low byte 0x18 the control character 24.
constexpr uint16_t ctrl_x = 0x2D18;

// A tone in timer terms: EditingKeys turns divisor 1500 with 3 ticks into 1193182 / 1500 = 795 Hz
// for 3 * 1000 / 18.2 = about 165 ms and compares that with the log.
struct Sound {
  unsigned divisor, ticks;
};

struct FieldCase {
  const char* name;
  const char* initial;
  // Counts the terminating zero, so one character less than this fits: width 4 stops after "DOC".
  // The field still paints all of these cells.
  int16_t width;
  std::vector<uint16_t> keys;  // Enter is pressed after them
  const char* text;
  int cursor;  // where the cursor stood when Enter came
  std::vector<Sound> sounds;
  int bells;
};

// Each byte goes through unsigned char, so that one above 127 would not reach for_char as a
// negative number where char is signed.
std::vector<uint16_t> chars(const char* text) {
  std::vector<uint16_t> keys;
  for (const char* p = text; *p; ++p) keys.push_back(key::for_char(static_cast<unsigned char>(*p)));
  return keys;
}

// A bare brace list cannot stand beside an operator, which is why the table spells out
// std::vector<uint16_t> before the lists it joins.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Sound full{1500, 3}, at_edge{1500, 5}, unknown{1000, 3};

// The cursor starts behind the initial text, in insert mode. "Home and End move only" runs so:
// Home goes to 0, X makes "XABC" with the cursor at 1, End goes to 4 and Y gives "XABCY" with the
// cursor at 5. In ";-GKMORS" each character has the number that some extended key carries as its
// scan code, for instance ';' 0x3B as F1 and 'K' 0x4B as Left, so the field must tell the two
// kinds apart before it acts.
const FieldCase field_cases[] = {
    {"the default comes back unchanged", "*", 4, {}, "*", 1, {}, 0},
    {"Ctrl-X clears", "*", 4, {ctrl_x}, "", 0, {}, 0},
    {"Ctrl-X then typing", "ABC", 10, std::vector<uint16_t>{ctrl_x} + chars("Z"), "Z", 1, {}, 0},
    {"width 4 takes three characters", "", 4, chars("DOCX"), "DOC", 3, {full}, 0},
    {"a full field refuses in overtype too", "DOC", 4,
     std::vector<uint16_t>{key::ins, key::home} + chars("X"), "DOC", 0, {full}, 0},
    {"insert in the middle", "AC", 10, std::vector<uint16_t>{key::left} + chars("B"), "ABC", 2, {}, 0},
    {"overtype replaces in the middle", "ABC", 10,
     std::vector<uint16_t>{key::ins, key::home} + chars("XY"), "XYC", 2, {}, 0},
    {"overtype appends at the end", "AB", 10, std::vector<uint16_t>{key::ins} + chars("C"), "ABC", 3, {}, 0},
    {"Ins twice is insert again", "AC", 10,
     std::vector<uint16_t>{key::ins, key::ins, key::left} + chars("B"), "ABC", 2, {}, 0},
    {"Backspace removes left of the cursor", "ABC", 10, {key::left, key::backspace}, "AC", 1, {}, 0},
    {"Backspace at the start", "AB", 10, {key::home, key::backspace}, "AB", 0, {at_edge}, 0},
    {"Del removes under the cursor", "ABC", 10, {key::home, key::del}, "BC", 0, {}, 0},
    {"Del at the end", "AB", 10, {key::del}, "AB", 2, {at_edge}, 0},
    {"Home and End move only", "ABC", 10,
     std::vector<uint16_t>{key::home} + chars("X") + std::vector<uint16_t>{key::end} + chars("Y"), "XABCY", 5,
     {}, 0},
    {"Left and Right", "ABC", 10,
     std::vector<uint16_t>{key::left, key::left, key::right} + chars("-"), "AB-C", 3, {}, 0},
    {"Left at the start rings the bell", "", 10, {key::left}, "", 0, {}, 1},
    {"Right at the end rings the bell", "A", 10, {key::right}, "A", 1, {}, 1},
    {"keys the field does not use", "A", 10,
     {key::tab, key::function_key(2), key::up, 0x0E7F /* 127 */, 0x00E1 /* 225 */}, "A", 1,
     {unknown, unknown, unknown, unknown, unknown}, 0},
    {"characters that share codes with extended keys", "", 10, chars(";-GKMORS"), ";-GKMORS", 8, {}, 0},
    {"blank and tilde are the printable ends", "", 10, chars(" ~"), " ~", 2, {}, 0},
};

class InputFieldTest : public DialogsTest {
 protected:
  // The caller's dialog, as enter_mask opens it.
  void open_dialog() { ASSERT_NE(open_exploding_window(8, 5, 14, 70, 1, 112, 112), 0); }
};

TEST_F(InputFieldTest, EditingKeys) {
  for (const FieldCase& c : field_cases) {
    SCOPED_TRACE(c.name);
    // input_field leaves the dialog open, and the loop expects a depth of 1 each time, so a new
    // case needs the fresh machine that start() provides.
    start(nullptr);
    open_dialog();
    for (uint16_t code : c.keys) press({code});
    press({key::enter});
    char buffer[32];
    std::strcpy(buffer, c.initial);
    EXPECT_EQ(input_field("Mask: ", buffer, 1, 3, c.width, 0), 1);
    EXPECT_STREQ(buffer, c.text);

    // The edit area shows the text then blanks, yellow on black.
    for (int i = 0; i < c.width; ++i) {
      // Cells past the text count as blanks, the one kept for the terminating zero included: "DOC"
      // in width 4 fills columns 15 to 17 and leaves 18 blank.
      char expected = i < static_cast<int>(std::strlen(c.text)) ? c.text[i] : ' ';
      EXPECT_EQ(screen().char_at(field_row, field_col + i), expected) << "cell " << i;
      EXPECT_EQ(screen().attr_at(field_row, field_col + i), 14) << "cell " << i;
    }
    EXPECT_EQ(screen().attr_at(field_row, field_col + c.width), 112);
    EXPECT_EQ(screen_text(field_row, 9, 6), "Mask: ");
    EXPECT_EQ(screen().attr_at(field_row, 9), 112);
    EXPECT_EQ(screen().cursor_row, field_row);
    // Hiding the cursor does not move it, so its position after the return still tells where
    // editing ended.
    EXPECT_EQ(screen().cursor_col, field_col + c.cursor);
    EXPECT_FALSE(screen().cursor_visible);
    EXPECT_EQ(exploding_depth(), 1) << "the dialog stays open for the caller";

    std::vector<LoggedTone> heard = tones();
    ASSERT_EQ(heard.size(), c.sounds.size());
    for (size_t i = 0; i < heard.size(); ++i) {
      EXPECT_NEAR(heard[i].hertz, 1193182 / c.sounds[i].divisor, 1) << "tone " << i;
      EXPECT_NEAR(heard[i].ms, c.sounds[i].ticks * 1000 / 18.2, 1.5) << "tone " << i;
    }
    EXPECT_EQ(bells(), c.bells);
  }
}

TEST_F(InputFieldTest, LineFeedCountsAsEnter) {
  open_dialog();
  // 0x1C0A has Enter's scan code 0x1C but the character 10 instead of 13, as Ctrl-Enter gives it.
  press({key::for_char('A'), 0x1C0A});
  char buffer[8] = "";
  EXPECT_EQ(input_field("Mask: ", buffer, 1, 3, 4, 0), 1);
  EXPECT_STREQ(buffer, "A");
}

TEST_F(InputFieldTest, CursorShapeFollowsTheMode) {
  // The shape is set on each pass; the dump of the key read after Ins
  // cannot show it, so look at the screen when the field gives up waiting.
  open_dialog();
  press({key::ins});
  char buffer[8] = "";
  // With no Enter queued the field uses up Ins and then waits on an empty keyboard, which ends the
  // run with status 124 while the field is still active. That is why the cursor is still visible.
  EXPECT_EQ(exit_status_of([&] { input_field("Mask: ", buffer, 1, 3, 4, 0); }), 124);
  EXPECT_EQ(screen().cursor_shape, CursorShape::block);
  EXPECT_TRUE(screen().cursor_visible);

  start(nullptr);
  open_dialog();
  EXPECT_EQ(exit_status_of([&] { input_field("Mask: ", buffer, 1, 3, 4, 0); }), 124);
  EXPECT_EQ(screen().cursor_shape, CursorShape::underline);
}

TEST_F(InputFieldTest, EscLeavesTheField) {
  for (bool installer : {false, true}) {
    SCOPED_TRACE(installer ? "install" : "selmask");
    start(nullptr);
    if (installer) use_installer();
    const std::vector<uint8_t> empty = cells();
    open_dialog();
    press({key::for_char('A'), key::esc});
    char buffer[8] = "";
    EXPECT_EQ(input_field("Mask: ", buffer, 1, 3, 4, 0), -1);
    EXPECT_FALSE(screen().cursor_visible);
    EXPECT_EQ(screen().cursor_shape, CursorShape::underline);
    if (installer) {
      EXPECT_EQ(exploding_depth(), 0);  // the dialog imploded
      EXPECT_EQ(cells(), empty);
    } else {
      // Only the dialog's full-size frame goes; selmask ends right after.
      EXPECT_EQ(exploding_depth(), 1);
      EXPECT_EQ(screen().char_at(9, 15), 201);  // the largest inner frame's corner
      EXPECT_EQ(screen().char_at(8, 5), ' ');
    }
  }
}

TEST_F(InputFieldTest, HelpAndBackWithTextAndCursorUnchanged) {
  for (bool installer : {false, true}) {
    SCOPED_TRACE(installer ? "install" : "selmask");
    start(nullptr);
    if (installer) use_installer();
    open_dialog();
    press({key::for_char('A'), key::for_char('B'), key::left, key::f1, key::esc, key::enter});
    char buffer[8] = "";
    EXPECT_EQ(input_field("Mask: ", buffer, 1, 3, 4, 0), 1);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_EQ(exploding_depth(), 1);

    // Key reads: A, B, Left, F1, Esc in the help window, Enter.
    std::vector<ScreenDump> reads;
    for (ScreenDump& dump : dumps())
      if (dump.event == "key") reads.push_back(dump);
    ASSERT_EQ(reads.size(), 6u);
    // A key dump holds the screen as it was when that key was read: number 3, the F1, still shows
    // the field, and number 5, the Enter, shows it after the help has closed.
    const ScreenDump& before_help = reads[3];
    const ScreenDump& in_help = reads[4];
    const ScreenDump& after_help = reads[5];
    EXPECT_EQ(after_help.chars, before_help.chars);
    EXPECT_EQ(after_help.attrs, before_help.attrs);
    EXPECT_EQ(after_help.cursor_row, field_row);
    EXPECT_EQ(after_help.cursor_col, field_col + 1);
    EXPECT_TRUE(after_help.cursor_shown);
    EXPECT_EQ(in_help.ch(8, 5), U'\u2554');
    // The dialog's own corner is also at (8, 5), but its bottom is row 14; this corner is what
    // proves that the help window was up.
    EXPECT_EQ(in_help.ch(19, 68), U'\u255D');
    EXPECT_FALSE(in_help.cursor_shown);
  }
}

TEST_F(InputFieldTest, SelmaskAltXDeclinedGoesOnEditing) {
  // {Until:...} holds the N back until the question is on the screen, since keys typed ahead do
  // not answer it. N goes to the question and C to the field, which makes "ABC" with the cursor at
  // 3.
  start("AB{Alt-X}{Until:Are you sure}NC{Enter}");
  open_dialog();
  char buffer[8] = "";
  EXPECT_EQ(input_field("Mask: ", buffer, 1, 3, 4, 0), 1);
  EXPECT_STREQ(buffer, "ABC");
  EXPECT_EQ(exploding_depth(), 1);
  EXPECT_EQ(screen().cursor_col, field_col + 3);
}

TEST_F(InputFieldTest, SelmaskAltXAcceptedEndsTheProgram) {
  for (const char* answer : {"Y", "y", "{Enter}"}) {
    SCOPED_TRACE(answer);
    start(("AB{Alt-X}{Until:Are you sure}" + std::string(answer)).c_str());
    open_dialog();
    char buffer[8] = "";
    EXPECT_EQ(exit_status_of([&] { input_field("Mask: ", buffer, 1, 3, 4, 0); }), 0);
    EXPECT_EQ(exit_depth, 2);  // the question over the field's dialog
  }
}

TEST_F(InputFieldTest, InstallerAltXAborts) {
  use_installer();
  open_dialog();
  press({key::for_char('A'), key::alt_x});
  char buffer[8] = "";
  EXPECT_EQ(exit_status_of([&] { input_field("Mask: ", buffer, 1, 3, 4, 0); }), 0);
  // The installer asks nothing here: Alt-X goes straight to its abort routine, with the field's
  // dialog still open.
  EXPECT_EQ(abort_calls, 1);
  EXPECT_EQ(abort_depth, 1);
}

TEST_F(InputFieldTest, InstallerInterruptionEndsTheRun) {
  // Ctrl-C noticed at the field's keyboard status request: the break
  // handler sets the flag, the field closes its dialog and says so.
  use_installer();
  dos_set_break_handler([] { interrupted = 1; });
  open_dialog();
  press({key::for_char('A'), key::ctrl_c, key::for_char('x'), key::for_char('y')});
  char buffer[8] = "";
  EXPECT_EQ(exit_status_of([&] { input_field("Destination: ", buffer, 1, 3, 18, 0); }), 0);
  // Depth 0 shows that the dialog closed before the exit, and the missing abort call that this way
  // out is separate from Alt-X's.
  EXPECT_EQ(exit_depth, 0);
  EXPECT_EQ(abort_calls, 0);
  const ScreenDump box = last_dump("key");
  EXPECT_EQ(box.text(11, 30, 25), U"Installation interrupted.");
  EXPECT_EQ(box.ch(8, 5), U' ') << "the dialog is gone";
  // Taken out again, or a Ctrl-C in a later test would set the flag through this handler.
  dos_set_break_handler(nullptr);
}

class HelpWindowTest : public DialogsTest {};

const char* const help_text[8] = {"one", "two", "three", "four", "five", "six", "seven", "eight"};

TEST_F(HelpWindowTest, LayoutOfEachProgram) {
  for (bool installer : {false, true}) {
    SCOPED_TRACE(installer ? "install" : "selmask");
    start(nullptr);
    if (installer) {
      use_installer();
      dialog_settings.help_lines = help_text;
      dialog_settings.help_line_count = 8;
    }
    const std::vector<uint8_t> before = cells();
    // x and F1 must be swallowed without closing the window; the empty keyboard afterwards shows
    // that all three keys were read.
    press({key::for_char('x'), key::f1, key::esc});
    const uint64_t t0 = now();
    show_help();
    // Exploding in the installer: 4 frames up, 5 down; selmask's is plain.
    EXPECT_EQ(now() - t0, installer ? 450u : 0u);
    EXPECT_EQ(cells(), before);
    EXPECT_TRUE(machine::keyboard().empty());

    const ScreenDump help = last_dump("key");
    EXPECT_EQ(help.ch(8, 5), U'\u2554');
    EXPECT_EQ(help.ch(19, 68), U'\u255D');
    EXPECT_EQ(help.attr(8, 5), 15);
    EXPECT_EQ(help.attr(12, 30), 15);
    const std::u32string title = installer ? U"  Installation  Help  " : U"  Help  ";
    // The box covers columns 5 to 68, which is 64 cells. The installer's title has 22 characters
    // and starts at 5 + 42 / 2 = 26; selmask's has 8 and starts at 33.
    const int title_col = 5 + (64 - static_cast<int>(title.size())) / 2;
    EXPECT_EQ(help.text(8, title_col - 1, title.size() + 2), U"\u2550" + title + U"\u2550")
        << "centred on the top border";
    EXPECT_EQ(help.attr(8, title_col), 15);
    EXPECT_EQ(help.text(19, 10, 13), U" [ESC] Abort ");
    EXPECT_EQ(help.attr(19, 10), 2);
    EXPECT_EQ(help.attr(19, 17), 15);
    EXPECT_EQ(help.attr(20, 7), installer ? 7 : 8) << "shadow";
    for (int i = 0; i < 8; ++i) {
      if (installer) {
        EXPECT_EQ(help.text(10 + i, 9, std::strlen(help_text[i])), u32(help_text[i]));
        EXPECT_EQ(help.attr(10 + i, 9), 14);
      } else {
        EXPECT_EQ(help.text(10 + i, 6, 62), std::u32string(62, U' '));
      }
    }
  }
}

TEST_F(HelpWindowTest, SelmaskAltXDeclinedEndsTheHelp) {
  start("{Alt-X}{Until:Are you sure}N");
  kit_open_window(2, 2, 22, 77, 1, 112, 112);
  const std::vector<uint8_t> before = cells();
  // The script has no Esc: after the N the help window must close by itself, or the call would run
  // out of keys.
  show_help();
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(exploding_depth(), 0);

  start("{Alt-X}{Until:Are you sure}Y");
  EXPECT_EQ(exit_status_of([] { show_help(); }), 0);
  // The help window went before the question came.
  const ScreenDump question = last_dump("key");
  EXPECT_EQ(question.ch(8, 5), U' ');
  EXPECT_EQ(question.ch(9, 16), U'\u250C');
}

TEST_F(HelpWindowTest, InstallerAltXClosesTheHelpAndAborts) {
  use_installer();
  press({key::alt_x});
  EXPECT_EQ(exit_status_of([] { show_help(); }), 0);
  EXPECT_EQ(abort_calls, 1);
  // Zero here, against 1 for the field: the help closes its window before it aborts.
  EXPECT_EQ(abort_depth, 0);
}

TEST_F(HelpWindowTest, InstallerInterruptedAborts) {
  use_installer();
  interrupted = 1;
  // The single key is for the message box. The last key read shows "Installation aborted.", so the
  // help, finding the flag set, left the key alone.
  press({key::for_char('x')});
  EXPECT_EQ(exit_status_of([] { show_help(); }), 0);
  EXPECT_EQ(exit_depth, 0);
  EXPECT_EQ(last_dump("key").text(11, 32, 21), U"Installation aborted.");
}

}  // namespace
