// PC attributes on the terminal: colour order, pairs, monochrome renditions.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "terminal_colour.h"

namespace {

TEST(TerminalColour, PcColoursMapToTheTerminalsOrder) {
  // PC: black blue green cyan red magenta brown light-grey, then bright.
  // Terminal: black red green yellow blue magenta cyan white, then bright.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(pc_to_terminal_colour(pc), expected[pc]) << "PC colour " << pc;
}

// Every attribute's pair must hold that attribute's colours, distinct
// attributes distinct pairs, and light grey on black the reserved pair 0.
TEST(TerminalColour, PairsHoldTheColoursOfTheirAttribute) {
  for (ColourDepth depth : {ColourDepth::sixteen, ColourDepth::eight}) {
    std::set<std::pair<int, int>> seen;
    for (int attr = 0; attr < 0x80; ++attr) {
      CellLook look = look_for_attribute(static_cast<uint8_t>(attr), depth);
      int fg_pc = attr & 0x0F, bg_pc = attr >> 4;
      ASSERT_GE(look.pair, 0);
      ASSERT_LT(look.pair, colour_pair_count(depth));
      if (look.pair == 0) {
        EXPECT_EQ(fg_pc & (depth == ColourDepth::eight ? 7 : 15), 7) << attr;
        EXPECT_EQ(bg_pc, 0) << attr;
        continue;
      }
      int fg, bg;
      colours_of_pair(look.pair, depth, &fg, &bg);
      int shown_fg = depth == ColourDepth::eight ? fg_pc & 7 : fg_pc;
      EXPECT_EQ(fg, pc_to_terminal_colour(shown_fg)) << "attribute " << attr;
      EXPECT_EQ(bg, pc_to_terminal_colour(bg_pc)) << "attribute " << attr;
      EXPECT_EQ(look.bold, depth == ColourDepth::eight && (fg_pc & 8)) << "attribute " << attr;
      seen.insert({fg, bg});
    }
    EXPECT_EQ(static_cast<int>(seen.size()), colour_pair_count(depth) - 1);
  }
}

TEST(TerminalColour, BlinkBitBlinksAndLeavesTheColours) {
  CellLook plain = look_for_attribute(0x1E, ColourDepth::sixteen);
  CellLook blinking = look_for_attribute(0x9E, ColourDepth::sixteen);
  EXPECT_TRUE(blinking.blink);
  EXPECT_FALSE(plain.blink);
  EXPECT_EQ(blinking.pair, plain.pair);
}

TEST(TerminalColour, MonochromeShowsWhatAMonochromeAdapterShows) {
  const struct {
    uint8_t attr;
    bool bold, underline, reverse, blank, blink;
  } cases[] = {
      {0x07, false, false, false, false, false},  // normal
      {0x0F, true, false, false, false, false},   // bright
      {0x01, false, true, false, false, false},   // underline
      {0x09, true, true, false, false, false},    // bright underline
      {0x70, false, false, true, false, false},   // reverse
      {0xF0, false, false, true, false, true},    // blinking reverse
      {0x00, false, false, false, true, false},   // nothing shown
      {0x08, false, false, false, true, false},
      {0x77, false, false, false, false, false},  // background ignored
      {0x1F, true, false, false, false, false},
      {0x71, false, true, false, false, false},
      {0x30, false, false, true, false, false},   // readable on a colour background
      {0x87, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    CellLook look = look_for_attribute(c.attr, ColourDepth::mono);
    SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int(c.attr));
    EXPECT_EQ(look.pair, 0);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.underline, c.underline);
    EXPECT_EQ(look.reverse, c.reverse);
    EXPECT_EQ(look.blank, c.blank);
    EXPECT_EQ(look.blink, c.blink);
  }
}

TEST(TerminalColour, DepthFollowsTheTerminalAndNoColor) {
  const struct {
    bool no_color, has_colours;
    int colours, pairs;
    ColourDepth depth;
  } cases[] = {
      {false, true, 256, 65536, ColourDepth::sixteen},
      {false, true, 16, 256, ColourDepth::sixteen},
      {false, true, 8, 64, ColourDepth::eight},         // the Linux console, screen
      {false, true, 16, 64, ColourDepth::eight},        // too few pairs for 16 by 8
      {true, true, 256, 65536, ColourDepth::mono},      // NO_COLOR wins
      {false, false, 0, 0, ColourDepth::mono},
      {false, true, 8, 8, ColourDepth::mono},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_colour_depth(c.no_color, c.has_colours, c.colours, c.pairs), c.depth)
        << c.colours << " colours, " << c.pairs << " pairs, NO_COLOR " << c.no_color;
}

}  // namespace
