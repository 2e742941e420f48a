// The progress window: its layout in both programs, what each bar value
// draws, the finishing words and tune, the Esc poll and percent_done.
#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"

namespace {

// Interior origin of the window: screen row 8, column 15. Bars on screen
// columns 39..58, their numbers on 60..63.
constexpr int bar_col = 39, number_col = 60;
constexpr int first_bar_row = 9, second_bar_row = 11;

class ProgressTest : public DialogsTest {
 protected:
  // Filled cells of the bar on a screen row, counted from its start; the
  // rest must be empty cells.
  static int filled(int row, int filled_attr) {
    int count = 0;
    while (count < 20 && screen().char_at(row, bar_col + count) == 219) {
      EXPECT_EQ(screen().attr_at(row, bar_col + count), filled_attr);
      ++count;
    }
    for (int c = count; c < 20; ++c) {
      EXPECT_EQ(screen().char_at(row, bar_col + c), 177) << "cell " << c;
      EXPECT_EQ(screen().attr_at(row, bar_col + c), 120) << "cell " << c;
    }
    return count;
  }
  // The number is right-aligned in four cells with the percent sign last; four blanks mean that
  // none has been drawn yet.
  static std::string number(int row) {
    EXPECT_EQ(screen().attr_at(row, number_col), 112);
    return screen_text(row, number_col, 4);
  }
};

TEST_F(ProgressTest, BarValues) {
  struct Case {
    int16_t value;
    int cells;
    const char* number;
  };
  // A value fills value / 5 + 1 cells and is shown as value + 5: 52 gives 10 + 1 = 11 cells and "
  // 57%", and 95, the highest value drawn, gives all 20 and "100%". Even 0 fills one cell.
  const Case cases[] = {
      {0, 1, "  5%"}, {4, 1, "  9%"}, {5, 2, " 10%"}, {50, 11, " 55%"}, {52, 11, " 57%"}, {95, 20, "100%"},
  };
  for (bool installer : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (installer ? "install " : "selmask ") << "value " << c.value);
      start(nullptr);
      if (installer) use_installer();
      progress_open(" Updating ", 1);
      EXPECT_EQ(number(first_bar_row), "    ") << "no number before the first update";
      progress_update(0, c.value, nullptr);
      EXPECT_EQ(filled(first_bar_row, installer ? 117 : 113), c.cells);
      EXPECT_EQ(number(first_bar_row), c.number);
    }
  }
}

TEST_F(ProgressTest, ValuesOutsideTheBarChangeNothing) {
  progress_open(" Updating 'QBASIC.EXE' ", 1);
  const std::vector<uint8_t> empty = cells();
  progress_update(0, -5, nullptr);
  EXPECT_EQ(cells(), empty);
  progress_update(0, 50, nullptr);
  const std::vector<uint8_t> drawn = cells();
  // Above 95 the number would pass 100%, as 96 + 5 = 101 shows. Such values are ignored like the
  // negative ones, not cut down to the limit.
  for (int16_t value : {96, 97, 98, 99, 100, 1000, -5, -1}) {
    progress_update(0, value, nullptr);
    EXPECT_EQ(cells(), drawn) << "value " << value;
  }
}

TEST_F(ProgressTest, ASmallerValueRedrawsOnlyItsOwnCells) {
  progress_open(" Updating 'QBASIC.EXE' ", 1);
  progress_update(0, 50, nullptr);
  progress_update(0, 20, nullptr);
  // Value 20 stands for 5 cells, but nothing takes back the cells beyond them: the 11 of value 50
  // remain while the number falls to 25%.
  EXPECT_EQ(filled(first_bar_row, 113), 11);
  EXPECT_EQ(number(first_bar_row), " 25%");
}

TEST_F(ProgressTest, SelmaskLayout) {
  const uint64_t t0 = now();
  progress_open(" Updating 'QBASIC.EXE' ", 1);
  // Opening shows half - 1 frames of 50 ms and closing shows half of them, with half = (11 - 7) /
  // 2 = 2 here.
  EXPECT_EQ(now() - t0, 50u);  // rows 7..11: half 2
  EXPECT_EQ(screen().char_at(7, 14), 201);
  EXPECT_EQ(screen().char_at(11, 66), 188);
  EXPECT_EQ(screen().attr_at(9, 16), 112);
  EXPECT_EQ(screen_text(9, 18, 17), "Percent completed");
  EXPECT_EQ(screen().attr_at(9, 18), 112);
  EXPECT_EQ(filled(first_bar_row, 113), 0);
  EXPECT_EQ(screen().char_at(11, 19), 205) << "no Esc hint";
  EXPECT_EQ(screen().attr_at(12, 16), 8) << "shadow";
  // With 23 characters on the 51 border cells between the corners, columns 15 to 65, this title
  // leaves 14 cells on each side. The tolerance of 1 below is for a remainder that does not divide
  // evenly.
  const std::string title = " Updating 'QBASIC.EXE' ";
  size_t at = screen_text(7, 0, 80).find(title);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(screen().attr_at(7, at), 113);
  // Centred on the border: as many border cells left of it as right.
  EXPECT_LE(std::abs(static_cast<int>(at - 15) - static_cast<int>(66 - (at + title.size()))), 1);
}

TEST_F(ProgressTest, InstallerTwoBars) {
  use_installer();
  progress_open("  Installing SELMASK  ", 2);
  EXPECT_EQ(screen().char_at(13, 66), 188);
  EXPECT_EQ(screen_text(13, 19, 13), " [ESC] Abort ");
  EXPECT_EQ(screen().attr_at(13, 19), 116);
  EXPECT_EQ(screen().attr_at(13, 26), 112);
  EXPECT_EQ(screen_text(11, 18, 15), "Total completed");
  EXPECT_EQ(screen_text(9, 18, 15), std::string(15, ' '));
  EXPECT_EQ(filled(first_bar_row, 117), 0);
  EXPECT_EQ(filled(second_bar_row, 117), 0);

  // Kind 1 is the file's bar, kind 0 the total.
  progress_update(2, 0, "SELMASK.EXE");
  EXPECT_EQ(screen_text(9, 18, 11), "SELMASK.EXE");
  EXPECT_EQ(filled(first_bar_row, 117), 1);
  EXPECT_EQ(number(first_bar_row), "  5%");
  // 60 / 5 + 1 = 13 cells for the file and 30 / 5 + 1 = 7 for the total; neither kind touches the
  // other's row.
  progress_update(1, 60, nullptr);
  progress_update(0, 30, nullptr);
  EXPECT_EQ(filled(first_bar_row, 117), 13);
  EXPECT_EQ(number(first_bar_row), " 65%");
  EXPECT_EQ(filled(second_bar_row, 117), 7);
  EXPECT_EQ(number(second_bar_row), " 35%");
  progress_update(1, 96, nullptr);
  EXPECT_EQ(filled(first_bar_row, 117), 13);

  // The next file starts its row again: label, one cell, 5%.
  progress_update(2, 0, "SELMASK.DOC");
  EXPECT_EQ(screen_text(9, 18, 11), "SELMASK.DOC");
  EXPECT_EQ(filled(first_bar_row, 117), 1);
  EXPECT_EQ(number(first_bar_row), "  5%");
  EXPECT_EQ(filled(second_bar_row, 117), 7);
}

TEST_F(ProgressTest, StartedRowStaysInsideTheBar) {
  use_installer();
  progress_open("  Installing SELMASK  ", 2);
  // Kind 2 limits its value where the other kinds ignore one above 95: 500 would mean 101 cells,
  // far past the number and the border, but the bar stops at 20.
  progress_update(2, 500, "SELMASK.EXE");
  EXPECT_EQ(filled(first_bar_row, 117), 20);
  EXPECT_EQ(screen().char_at(first_bar_row, bar_col + 20), ' ');
}

TEST_F(ProgressTest, InstallerOneBarUsesItsOnlyRowForTheTotal) {
  use_installer();
  progress_open(" Updating 'AUTOEXEC.BAT' file ", 1);
  // With a single bar the upper row belongs to kind 0 and carries the label that stands on the
  // lower row in a window with two.
  EXPECT_EQ(screen_text(9, 18, 15), "Total completed");
  progress_update(0, 95, nullptr);
  EXPECT_EQ(filled(first_bar_row, 117), 20);
}

TEST_F(ProgressTest, OpeningClearsInterrupted) {
  interrupted = 1;
  // A flag left over from earlier would otherwise make progress_finish announce an interruption
  // that did not happen while this window was open.
  progress_open(" Updating ", 1);
  EXPECT_EQ(interrupted, 0);
}

TEST_F(ProgressTest, FinishingWordsAndTune) {
  struct Case {
    const char* name;
    bool installer;
    bool interrupted;
    const char* text;
    const char* shown;  // on the bottom border while the tune plays
  };
  const Case cases[] = {
      {"selmask interrupted", false, true, nullptr, " Processing Interrupted "},
      {"install completed", true, false, "  Installation completed  ", "  Installation completed  "},
      {"install interrupted", true, true, "  Installation completed  ", " Installation Interrupted "},
      {"install text too long for the border", true, false,
       "  A finishing text that is much too long for it  ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(nullptr, /*log_frames=*/true);
    if (c.installer) use_installer();
    const std::vector<uint8_t> before = cells();
    progress_open(" Updating ", c.installer ? 2 : 1);
    // Set after progress_open, which clears the flag.
    interrupted = c.interrupted;
    // The number of dumps so far is also the index of the first one that progress_finish adds.
    const size_t open_dumps = dumps().size();
    const uint64_t t0 = now();
    progress_finish(c.text);
    const int half = c.installer ? 3 : 2;
    // The tune takes 2420 ms and the closing half frames of 50 ms: 2520 ms in selmask, 2570 in the
    // installer's window with two bars, whose half is (13 - 7) / 2 = 3.
    EXPECT_EQ(now() - t0, 2420u + 50u * half);
    EXPECT_EQ(exploding_depth(), 0);
    EXPECT_EQ(cells(), before);

    std::vector<LoggedTone> heard = tones();
    ASSERT_EQ(heard.size(), 8u);
    for (const LoggedTone& tone : heard) {
      EXPECT_EQ(tone.hertz, 600u);
      EXPECT_EQ(tone.ms, 80u);
    }
    // The tune's first pause: the window with its finishing words.
    const ScreenDump finish = dumps().at(open_dumps);
    const int bottom = c.installer ? 13 : 11;
    if (c.shown) {
      EXPECT_EQ(finish.text(bottom, 19, std::strlen(c.shown)), u32(c.shown));
      EXPECT_EQ(finish.attr(bottom, 19), 116);
    } else {
      // A text that does not fit is not cut to size: the Esc hint stays on the border in its
      // place.
      EXPECT_EQ(finish.text(bottom, 19, 13), U" [ESC] Abort ");
    }
  }
}

TEST_F(ProgressTest, SelmaskCompletedFillsTheBarAndClosesAtOnce) {
  start(nullptr, /*log_frames=*/true);
  const std::vector<uint8_t> before = cells();
  progress_open(" Updating 'QBASIC.EXE' ", 1);
  progress_update(0, 40, nullptr);
  const uint64_t t0 = now();
  progress_finish(nullptr);
  EXPECT_EQ(now() - t0, 100u);  // the implosion only
  EXPECT_TRUE(tones().empty());
  EXPECT_EQ(cells(), before);
}

TEST_F(ProgressTest, FinishingTuneTakesItsTime) {
  const uint64_t t0 = now();
  play_finish_tune();
  EXPECT_EQ(now() - t0, 2420u);
  EXPECT_EQ(tones().size(), 8u);
}

TEST_F(ProgressTest, PollEscape) {
  struct Case {
    const char* name;
    bool installer;
    int16_t interrupted_before;
    std::vector<uint16_t> keys;
    std::vector<bool> polls;  // what each poll in turn returns
    int16_t interrupted_after;
    size_t keys_left;
  };
  // A poll takes one byte at most. An extended key is a 0 followed by its scan code, so F1 needs
  // two polls, and 0x1B00 yields 0 and then 27, which passes for Esc on the second.
  const Case cases[] = {
      {"nothing waiting", true, 0, {}, {false}, 0, 0},
      {"Esc", true, 0, {key::esc}, {true}, 1, 0},
      {"a letter is thrown away", true, 0, {key::for_char('q'), key::esc}, {false, true}, 1, 0},
      {"one byte per poll", true, 0, {key::f1}, {false, false, false}, 0, 0},
      {"an extended key with code 27 counts on the next poll", true, 0, {0x1B00}, {false, true}, 1, 0},
      {"install keeps the flag when nothing waits", true, 1, {}, {false}, 1, 0},
      {"selmask clears the flag when nothing waits", false, 1, {}, {false}, 0, 0},
      {"selmask clears it before a letter", false, 1, {key::for_char('q')}, {false}, 0, 0},
      {"selmask Esc", false, 0, {key::esc, key::for_char('q')}, {true}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The selmask rows come after the installer ones, so start() has to bring selmask's settings
    // back.
    start(nullptr);
    if (c.installer) use_installer();
    interrupted = c.interrupted_before;
    for (uint16_t code : c.keys) press({code});
    const uint64_t t0 = now();
    for (size_t i = 0; i < c.polls.size(); ++i) EXPECT_EQ(poll_escape(), c.polls[i]) << "poll " << i;
    EXPECT_EQ(interrupted, c.interrupted_after);
    EXPECT_EQ(machine::keyboard().size(), c.keys_left);
    EXPECT_EQ(now(), t0) << "a poll never waits";
  }
}

// The rule of the 16-bit original: the product wraps at 2^32.
int16_t percent_32_bit(uint32_t done, uint32_t total) {
  // done * 100 no longer fits in 32 bits from 42949673 on: that product, 4294967300, wraps to 4
  // and gives 0 percent of an equal total. The total must not be 0, as it is the divisor.
  uint32_t product = done * 100u;
  return static_cast<int16_t>(static_cast<uint16_t>(product / total));
}

TEST(PercentDone, Examples) {
  struct Case {
    uint64_t done, total;
    int16_t percent;
  };
  // The result is rounded down and capped at 32767, the largest int16_t: 327 of 1 gives 32700, but
  // 328 would give 32800 and becomes 32767. progress_update ignores values above 95, so the cap
  // itself is never drawn.
  const Case cases[] = {
      {1, 3, 33}, {2, 3, 66}, {1, 200, 0}, {1, 1, 100}, {0, 5, 0}, {0, 4000000000u, 0},
      // Past 42,949,672 bytes the 32-bit product wraps; these do not.
      {42949673, 42949673, 100}, {50000000, 100000000, 50}, {4294967295u, 4294967295u, 100},
      {3000000000u, 4000000000u, 75}, {6000000000ull, 8000000000ull, 75},
      {~0ull, ~0ull, 100}, {~0ull / 2, ~0ull, 49},
      // A done past the total is above any drawn value, never wrapped.
      {327, 1, 32700}, {328, 1, 32767}, {400, 1, 32767}, {~0ull, 1, 32767}, {101, 100, 101},
      // No caller divides by a zero total; if one did, nothing is drawn.
      {0, 0, 32767}, {5, 0, 32767},
  };
  for (const Case& c : cases)
    EXPECT_EQ(percent_done(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(PercentDone, EqualsTheOriginalRuleBelowItsLimit) {
  for (uint32_t total = 1; total <= 300; ++total)
    for (uint32_t done = 0; done <= total; ++done)
      ASSERT_EQ(percent_done(done, total), percent_32_bit(done, total)) << done << " of " << total;
  // The last total is the largest whose product fits in 32 bits: 42949672 * 100 = 4294967200. Up
  // to there the two rules must agree.
  for (uint32_t total : {1000u, 65535u, 65536u, 1000003u, 42949671u, 42949672u})
    for (uint32_t step = 0; step <= 1000; ++step) {
      // The multiplication is done in 64 bits, because 42949672 * 1000 does not fit in 32; at step
      // 1000 done equals total.
      uint32_t done = static_cast<uint32_t>(static_cast<uint64_t>(total) * step / 1000);
      ASSERT_EQ(percent_done(done, total), percent_32_bit(done, total)) << done << " of " << total;
    }
}

}  // namespace
