// The installation dialog's source questions, run headless: which choice
// starts selected, the arrows, refused keys, the floppy check and the
// drive question, and the row the destination is then asked on.
#include <gtest/gtest.h>

#include "install_ui_harness.h"

using namespace install_ui;

namespace {

constexpr int choice_row = dialog_row + 1;        // interior row 1
// The label starts at interior column 3 and is 22 cells long, so the first choice follows at 25.
constexpr int floppy_col = dialog_col + 25;       // "  floppy  "
// The floppy choice is 10 cells wide and the hard disk choice follows it without a gap.
constexpr int hard_disk_col = floppy_col + 10;    // " hard disk "
const std::string destination_label = "Enter drive and pathname to install to : ";

// Tells the selected choice by its colour: attribute 14, yellow on black, over its whole width.
// Gives 0 for the floppy and 1 for the hard disk, or -1 when both or neither are lit, so a
// half-drawn selection matches no expected value.
int selected_source(const ScreenDump& d) {
  bool floppy = d.text_has_attr(choice_row, floppy_col, 10, 14);
  bool hard_disk = d.text_has_attr(choice_row, hard_disk_col, 11, 14);
  if (floppy == hard_disk) return -1;
  return floppy ? 0 : 1;
}

// No floppies are mapped here, because their number decides which questions appear. Each test adds
// its own.
class InstallDialogSource : public InstallerRun {};

TEST_F(InstallDialogSource, WindowLayout) {
  // With one floppy neither the message about missing drives nor the drive question comes between
  // the source and the destination.
  add_floppies(1);
  RunResult r = run("{Enter}{Esc}x");
  const ScreenDump& d = r.log.dumps.at(0);  // the source choice waits
  struct Item {
    int row, col;
    std::string text;
    int attr;
  };
  // 0x1B and 0x1A are the left and right arrows in the PC character set, not control codes, once
  // they stand in screen cells.
  const std::string arrows = " [\x1b][\x1a] ";
  // The hints in the bottom border join up: the arrows take 8 cells from column 32, so their
  // caption starts at 40. The hard disk is the lit choice because the run does not start from A:.
  const Item items[] = {
      {6, 21, "  Installation Infomation for SELMASK  ", 113},
      {14, 13, " [ESC] ", 116},
      {14, 20, "Abort ", 112},
      {14, 32, arrows, 116},
      {14, 40, "Select ", 112},
      {14, 53, " [ENTER] ", 116},
      {14, 62, "Accept ", 112},
      {choice_row, dialog_col + 3, "Install program from: ", 112},
      {choice_row, floppy_col, "  floppy  ", 112},
      {choice_row, hard_disk_col, " hard disk ", 14},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.text);
    EXPECT_EQ(d.cells(item.row, item.col, static_cast<int>(item.text.size())), item.text);
    EXPECT_TRUE(d.text_has_attr(item.row, item.col, static_cast<int>(item.text.size()), item.attr));
  }
  EXPECT_FALSE(d.cursor_shown);

  // Once the source is chosen the arrow hint goes: plain border there.
  const ScreenDump& later = last_key_dump(r);  // the abort box over the dialog
  const ScreenDump* field = r.log.first_with(destination_label);
  ASSERT_NE(field, nullptr);
  // 0xCD is the double horizontal line of the border. The 16 cells from column 32 cover the arrows
  // (8), their caption (7) and one cell of border beyond.
  EXPECT_EQ(field->cells(14, 32, 16), std::string(16, '\xcd'));
  EXPECT_TRUE(field->text_has_attr(14, 32, 16, 112));
  EXPECT_TRUE(later.contains("Installation aborted."));
}

TEST_F(InstallDialogSource, ChoicesAndTheRowOfTheDestination) {
  struct Case {
    const char* name;
    int floppies;
    bool started_from_a;
    const char* keys;  // up to the destination field, which is left with Esc
    int selected_at_start;
    const char* outcome;
    bool no_floppy_message;
    const char* drive_chosen;  // nullptr: no drive question
    // The destination is asked on row 3, or on row 5 when the drive question has already taken row
    // 3.
    int destination_row;       // interior row
  };
  // Without floppies the second Enter dismisses the message. The last row still expects the floppy
  // text on the screen, since the line shows what was picked even though the hard disk is then
  // forced.
  const Case cases[] = {
      {"from A: the floppy", 1, true, "{Enter}", 0, "  floppy              ", false, nullptr, 3},
      {"from C: the hard disk", 1, false, "{Enter}", 1, "  hard disk, current directory", false,
       nullptr, 3},
      {"right arrow selects the floppy", 1, false, "{Right}{Enter}", 1, "  floppy              ",
       false, nullptr, 3},
      {"left arrow twice selects it again", 1, false, "{Left}{Left}{Enter}", 1,
       "  hard disk, current directory", false, nullptr, 3},
      {"two floppies: drive question, B", 2, true, "{Enter}{Right}{Enter}", 0,
       "  floppy              ", false, " B         ", 5},
      {"two floppies: drive question, A", 2, true, "{Enter}{Enter}", 0, "  floppy              ",
       false, " A         ", 5},
      {"two floppies, hard disk: no drive question", 2, false, "{Enter}", 1,
       "  hard disk, current directory", false, nullptr, 3},
      {"no floppies: the message after hard disk too", 0, false, "{Enter}{Enter}", 1,
       "  hard disk, current directory", true, nullptr, 3},
      {"no floppies: floppy chosen, hard disk forced", 0, false, "{Right}{Enter}{Enter}", 1,
       "  floppy              ", true, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Begins each row afresh, before its own floppies and starting directory are set.
    start_over();
    if (c.floppies > 0) add_floppies(c.floppies);
    if (c.started_from_a) cwd = tree.dir("a");
    RunResult r = run(std::string(c.keys) + "{Esc}x");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.log.dumps.empty());
    EXPECT_EQ(selected_source(r.log.dumps[0]), c.selected_at_start);

    const ScreenDump* field = r.log.first_with(destination_label);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->find_row(destination_label), dialog_row + c.destination_row);
    // The outcome is printed over the two choices. The blanks after the word floppy matter: they
    // wipe out the hard disk choice that stood to its right.
    EXPECT_EQ(field->cells(choice_row, floppy_col, static_cast<int>(strlen(c.outcome))), c.outcome);
    EXPECT_TRUE(field->text_has_attr(choice_row, floppy_col, static_cast<int>(strlen(c.outcome)), 116));

    const ScreenDump* message = r.log.first_with("No floppy drives detected for this system!");
    // Checked both ways: the message must appear without floppy drives and must stay away when
    // there are some.
    EXPECT_EQ(message != nullptr, c.no_floppy_message);
    if (message) {
      EXPECT_TRUE(message->contains("Forcing hard disk installation."));
    }

    const ScreenDump* question = r.log.first_with("Enter drive to install from :   ");
    EXPECT_EQ(question != nullptr, c.drive_chosen != nullptr);
    if (question && c.drive_chosen) {
      // " A " starts selected; the letter chosen is printed over the choices.
      EXPECT_EQ(question->find_row("Enter drive to install from :   "), dialog_row + 3);
      // The question is 32 cells long from interior column 3, so A stands at 35 and B, 3 cells on,
      // at 38.
      EXPECT_TRUE(question->text_has_attr(dialog_row + 3, dialog_col + 35, 3, 14));
      EXPECT_TRUE(question->text_has_attr(dialog_row + 3, dialog_col + 38, 3, 112));
      // The chosen letter is printed from column 33, two cells before the choices, and its 11
      // cells run past the end of B, so neither choice remains visible.
      EXPECT_EQ(field->cells(dialog_row + 3, dialog_col + 33, 11), c.drive_chosen);
      EXPECT_TRUE(field->text_has_attr(dialog_row + 3, dialog_col + 33, 11, 116));
    }
    EXPECT_TRUE(last_key_dump(r).contains("Installation aborted."));
  }
}

// A key the choice does not use sounds a low tone and changes nothing.
TEST_F(InstallDialogSource, OtherKeysSoundAToneAndKeepTheSelection) {
  // One floppy keeps the message box away, so the key under test reaches the source choice and the
  // Enter after it accepts the source.
  add_floppies(1);
  for (const char* key : {"K", "k", " ", "{F2}", "{Up}", "{Tab}", "{Home}"}) {
    SCOPED_TRACE(key);
    RunResult r = run(std::string(key) + "{Enter}{Esc}x");
    EXPECT_EQ(r.status, 0) << r.err;
    // Exactly one tone: the refused key sounds it, and neither the Enter nor the Esc that follow
    // add another.
    EXPECT_EQ(r.log.count_events("tone 239 Hz 165 ms"), 1u);
    ASSERT_GE(r.log.dumps.size(), 2u);
    // The first dump is the choice before the key and the second is the choice after it, where the
    // hard disk must still be selected.
    EXPECT_EQ(selected_source(r.log.dumps[1]), 1);  // before the Enter
    const ScreenDump* field = r.log.first_with(destination_label);
    ASSERT_NE(field, nullptr);
    // The Enter then accepts the hard disk, so the refused key has not changed the choice behind
    // the screen either.
    EXPECT_EQ(field->cells(choice_row, floppy_col, 30), "  hard disk, current directory");
  }
}

}  // namespace
