// Exploding windows: the frames each one grows through, the time the
// effect takes, the stack's nesting, the shadow and the fatal exit.
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "test_hooks.h"

namespace {

struct Rect {
  int top, left, bottom, right;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.top << "," << r.left << "," << r.bottom << "," << r.right;
}

constexpr char32_t top_left_corner = U'\u250C';      // single line
constexpr char32_t bottom_right_corner = U'\u2518';

// The outermost single-line frame on a dump: each frame covers the one
// before it, so its corners are the only ones left to see.
Rect outer_frame(const ScreenDump& dump) {
  Rect r{-1, -1, -1, -1};
  for (int row = 0; row < static_cast<int>(dump.chars.size()); ++row)
    for (int col = 0; col < 80; ++col) {
      if (dump.ch(row, col) == top_left_corner && r.top < 0) r.top = row, r.left = col;
      if (dump.ch(row, col) == bottom_right_corner) r.bottom = row, r.right = col;
    }
  return r;
}

struct ExplosionCase {
  Rect window;
  std::vector<Rect> frames;  // in the order they open, the full window last
};

const ExplosionCase explosion_cases[] = {
    {{3, 9, 19, 70},
     {{10, 30, 12, 49}, {9, 27, 13, 52}, {8, 24, 14, 55}, {7, 21, 15, 58}, {6, 18, 16, 61},
      {5, 15, 17, 64}, {4, 12, 18, 67}, {3, 9, 19, 70}}},
    {{8, 5, 19, 68},
     {{12, 29, 15, 44}, {11, 23, 16, 50}, {10, 17, 17, 56}, {9, 11, 18, 62}, {8, 5, 19, 68}}},
    {{9, 11, 13, 71}, {{10, 26, 12, 56}, {9, 11, 13, 71}}},
    {{9, 16, 13, 60}, {{10, 27, 12, 49}, {9, 16, 13, 60}}},
    // half 1: no frame before the window itself
    {{9, 11, 11, 71}, {{9, 11, 11, 71}}},
    {{9, 11, 12, 71}, {{9, 11, 12, 71}}},
    // too flat to grow at all: opened at full size like a half-1 window
    {{9, 11, 10, 71}, {{9, 11, 10, 71}}},
    // narrower than 2 * half: step 0, every frame has the full width
    {{4, 10, 14, 18}, {{8, 10, 10, 18}, {7, 10, 11, 18}, {6, 10, 12, 18}, {5, 10, 13, 18},
                       {4, 10, 14, 18}}},
};

class WindowStackTest : public DialogsTest {};

TEST_F(WindowStackTest, GrowsThroughItsFramesAndShrinksBack) {
  for (const ExplosionCase& c : explosion_cases) {
    SCOPED_TRACE(::testing::Message() << "window " << c.window);
    start(nullptr, /*log_frames=*/true);
    const std::vector<uint8_t> before = cells();
    const int half = static_cast<int>(c.frames.size());
    const Rect& w = c.window;

    uint64_t t0 = now();
    EXPECT_NE(open_exploding_window(w.top, w.left, w.bottom, w.right, 0, 112, 112), 0);
    EXPECT_EQ(now() - t0, 50u * (half - 1));
    EXPECT_EQ(exploding_depth(), 1);
    EXPECT_EQ(exploding_top_frames(), half);

    // A dump is taken at every 50 ms wait, after the frame it follows.
    std::vector<Rect> seen;
    for (const ScreenDump& dump : dumps())
      if (dump.event == "delay") seen.push_back(outer_frame(dump));
    seen.push_back(outer_frame(live()));
    EXPECT_EQ(seen, c.frames);

    const size_t open_dumps = dumps().size();
    t0 = now();
    EXPECT_EQ(close_exploding_window(), 0);
    EXPECT_EQ(now() - t0, 50u * half);
    EXPECT_EQ(exploding_depth(), 0);
    EXPECT_EQ(cells(), before);

    // Closing shows the frames again from the largest down, then nothing.
    std::vector<Rect> shrinking;
    std::vector<ScreenDump> all = dumps();
    for (size_t i = open_dumps; i < all.size(); ++i)
      if (all[i].event == "delay") shrinking.push_back(outer_frame(all[i]));
    std::vector<Rect> expected(c.frames.rbegin() + 1, c.frames.rend());
    expected.push_back({-1, -1, -1, -1});
    EXPECT_EQ(shrinking, expected);
  }
}

TEST_F(WindowStackTest, NestedWindowsCloseInReverseOrder) {
  const std::vector<uint8_t> empty = cells();
  open_exploding_window(3, 9, 19, 70, 1, 112, 112);
  const std::vector<uint8_t> first = cells();
  open_exploding_window(9, 16, 13, 60, 0, 79, 78);
  EXPECT_EQ(exploding_depth(), 2);
  EXPECT_EQ(exploding_top_frames(), 2);

  EXPECT_EQ(close_exploding_window(), 0);
  EXPECT_EQ(exploding_depth(), 1);
  EXPECT_EQ(exploding_top_frames(), 8);
  EXPECT_EQ(cells(), first);

  uint64_t t0 = now();
  EXPECT_EQ(close_exploding_window(), 0);
  EXPECT_EQ(now() - t0, 400u);
  EXPECT_EQ(cells(), empty);
}

TEST_F(WindowStackTest, CloseWithNothingOpenReturns4AndLeavesTheScreen) {
  kit_open_window(2, 2, 6, 20, 0, 7, 7);  // a plain kit window is not on the stack
  const std::vector<uint8_t> before = cells();
  const uint64_t t0 = now();
  EXPECT_EQ(close_exploding_window(), 4);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(now(), t0);
}

TEST_F(WindowStackTest, InstallerHidesTheCursorSelmaskLeavesIt) {
  for (bool installer : {false, true}) {
    SCOPED_TRACE(installer ? "install" : "selmask");
    start(nullptr);
    if (installer) use_installer();
    kit_show_cursor();
    open_exploding_window(9, 11, 13, 71, 1, 30, 30);
    EXPECT_EQ(screen().cursor_visible, !installer);
    kit_show_cursor();
    close_exploding_window();
    EXPECT_EQ(screen().cursor_visible, !installer);
  }
}

TEST_F(WindowStackTest, ShadowAttributeOfEachProgram) {
  for (bool installer : {false, true}) {
    SCOPED_TRACE(installer ? "install" : "selmask");
    start(nullptr);
    if (installer) use_installer();
    open_exploding_window(9, 11, 13, 71, 1, 30, 30);
    add_window_shadow();
    const int shadow = installer ? 7 : 8;
    // Two columns right of the window from its second row, and the row
    // below it from its third column.
    EXPECT_EQ(screen().attr_at(10, 72), shadow);
    EXPECT_EQ(screen().attr_at(14, 73), shadow);
    EXPECT_EQ(screen().attr_at(14, 13), shadow);
    EXPECT_EQ(screen().attr_at(9, 72), 7);  // the first row casts none
    close_exploding_window();
    EXPECT_EQ(screen().attr_at(10, 72), 7);
  }
}

struct FatalCase {
  int16_t code;
  int kit_error;
  const char* printed;
};

TEST_F(WindowStackTest, FatalExitPrintsItsTextAndEndsWithTheCode) {
  const FatalCase cases[] = {
      {1, kit_error::coordinates, "\nInvalid coordinates\n"},
      {1, kit_error::none, "\nNo error\n"},
      {1, kit_error::memory, "\nMemory allocation error\n"},
      {3, kit_error::none, "\nMemory allocation error\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " kit error " << c.kit_error);
    start(nullptr);
    open_exploding_window(9, 11, 13, 71, 1, 30, 30);
    const std::vector<uint8_t> before = cells();
    kit_set_last_error(c.kit_error);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(exit_status_of([&] { fatal_exit(c.code); }), c.code);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(cells(), before);
  }
}

TEST_F(WindowStackTest, FatalExitZeroReturns) {
  ::testing::internal::CaptureStdout();
  fatal_exit(0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(WindowStackTest, AWindowTheKitRefusesEndsTheProgram) {
  ::testing::internal::CaptureStdout();
  // Bottom row 30 is off the screen; the first frame already is.
  EXPECT_EQ(exit_status_of([] { open_exploding_window(10, 11, 30, 71, 1, 30, 30); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nInvalid coordinates\n");
}

TEST_F(WindowStackTest, NoMemoryForAFrameEndsTheProgramWithFramesLeftStanding) {
  // The third kit window fails to get its save area: two frames are up.
  kit_test_fail_allocation(3);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(exit_status_of([] { open_exploding_window(3, 9, 19, 70, 0, 112, 112); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nMemory allocation error\n");
  EXPECT_EQ(screen().char_at(9, 27), 218);  // the second frame's corner
}

TEST_F(WindowStackTest, NoMemoryForTheRecordOpensNothingAndSaysSo) {
  const std::vector<uint8_t> before = cells();
  exploding_test_fail_allocation(true);
  EXPECT_EQ(open_exploding_window(9, 11, 13, 71, 1, 30, 30), 0);
  EXPECT_EQ(exploding_depth(), 0);
  EXPECT_EQ(cells(), before);
  // The caller's fatal exit then reports the shortage, not "No error".
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(exit_status_of([] { fatal_exit(1); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nMemory allocation error\n");
}

}  // namespace
