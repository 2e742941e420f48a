// What a present sends to the terminal: every cell the first time, then
// only the cells that changed, nothing when nothing did. Runs curses on a
// pseudo terminal whose output is collected.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "screen.h"
#include "terminal_screen.h"

namespace {

// Drives a TerminalScreen over a pseudo terminal and checks the bytes and cell counts that each
// present produces. What curses writes goes into the slave side, a reader thread collects it from
// the master side into a buffer guarded by a mutex, and the tests read that buffer once it stops
// growing. The fixture opens the screen on the pseudo terminal's streams before each test and
// destroys it before those streams are closed. A test changes a ScreenBuffer, presents it and
// looks only at the bytes added since.
class PseudoTerminal {
 public:
  // When openpty fails, the descriptors stay -1, the streams stay null and no thread starts. ok()
  // then returns false and the destructor has nothing to release.
  PseudoTerminal(int width, int height) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(width);
    size.ws_row = static_cast<unsigned short>(height);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    // Each stream gets its own duplicate, because fclose also closes the descriptor beneath it.
    // The destructor can then close slave_ separately without closing anything twice.
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    // Reading all the time keeps the pseudo terminal's buffer from filling up, which would block
    // curses in the middle of a write.
    reader_ = std::thread([this] { drain(); });
  }
  // The thread must end before master_ is closed, since it polls and reads that descriptor. It
  // notices the flag within about one poll timeout of 10 ms.
  ~PseudoTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return out_ != nullptr && in_ != nullptr; }
  FILE* out() const { return out_; }
  FILE* in() const { return in_; }

  // Everything the terminal received so far, once it has gone quiet.
  std::string output() {
    // Quiet means two equal sizes 30 ms apart, so each call takes at least 30 ms. The lock is free
    // during the sleep, so the reader can go on appending.
    for (size_t before = size_now();; ) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      size_t after = size_now();
      if (after == before) break;
      before = after;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  // Takes the mutex itself, so a caller must not hold it already: std::mutex cannot be locked
  // twice by one thread.
  size_t size_now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  void drain() {
    char buffer[4096];
    while (!stop_) {
      struct pollfd p = {master_, POLLIN, 0};
      // The timeout brings the loop back to stop_ even when no output comes. A timeout or an
      // interrupted poll just tries again.
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::thread reader_;
  // Atomic because the destroying thread sets it while the reader thread tests it without the
  // mutex.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

class TerminalPresent : public testing::Test {
 protected:
  // The locale and TERM are set before the screen is opened, because curses takes its character
  // encoding and terminal type from them at that point. A failed ASSERT here keeps the test body
  // from running.
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("TERM", "xterm-256color", 1);
    ASSERT_TRUE(pty_.ok());
    std::string error;
    terminal_ = TerminalScreen::open(pty_.out(), pty_.in(), true, &error);
    ASSERT_TRUE(terminal_) << error;
  }
  void TearDown() override { terminal_.reset(); }

  // The bytes one present sends.
  std::string sent_by_present(const ScreenBuffer& screen, bool* changed = nullptr) {
    // output() waits for quiet, so late bytes of an earlier present fall before this mark and are
    // not counted for the new one.
    size_t before = pty_.output().size();
    bool result = terminal_->present(screen);
    if (changed) *changed = result;
    return pty_.output().substr(before);
  }

  // Larger than the 80 by 25 screen, so the whole picture fits. Declared before terminal_, it is
  // also destroyed after it.
  PseudoTerminal pty_{100, 30};
  std::unique_ptr<TerminalScreen> terminal_;
  ScreenBuffer screen_;
};

TEST_F(TerminalPresent, FirstPresentSendsEveryCellThenOnlyChanges) {
  EXPECT_EQ(terminal_->depth(), ColourDepth::sixteen);
  screen_.put(3, 4, 0xC9, 0x1F);  // ╔
  bool changed = false;
  std::string first = sent_by_present(screen_, &changed);
  EXPECT_TRUE(changed);
  // Blank cells count too: all 2000 are sent, although only one was put.
  EXPECT_EQ(terminal_->cells_sent(), 80u * 25u);
  EXPECT_NE(first.find("\u2554"), std::string::npos);

  // Nothing changed: nothing is sent, not even a refresh.
  EXPECT_EQ(sent_by_present(screen_, &changed), "");
  EXPECT_FALSE(changed);
  // A put of what is there already changes nothing either.
  screen_.put(3, 4, 0xC9, 0x1F);
  EXPECT_EQ(sent_by_present(screen_, &changed), "");

  // One cell: one cell's worth of bytes, with its character.
  screen_.put(20, 70, 0xB1, 0x4E);  // ▒ yellow on red
  std::string one = sent_by_present(screen_, &changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(terminal_->cells_sent(), 80u * 25u + 1);
  EXPECT_NE(one.find("\u2592"), std::string::npos);
  // The bound leaves room for a cursor move, colours and a three-byte character, but not for a
  // redraw of the screen.
  EXPECT_LT(one.size(), 64u) << one.size() << " bytes for one cell";
}

TEST_F(TerminalPresent, CursorAloneIsSentWithoutCells) {
  terminal_->present(screen_);
  // The first present has already counted its 2000 cells, so later counts are compared with this
  // value, not with 0.
  uint64_t cells = terminal_->cells_sent();
  screen_.cursor_row = 10;
  screen_.cursor_col = 20;
  bool changed = false;
  std::string moved = sent_by_present(screen_, &changed);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(moved.empty());
  EXPECT_EQ(terminal_->cells_sent(), cells);
  // Hiding it (civis) and showing it again as a block (cvvis and the
  // block style) are changes too.
  screen_.cursor_visible = false;
  EXPECT_NE(sent_by_present(screen_).find("\x1b[?25l"), std::string::npos);
  screen_.cursor_visible = true;
  screen_.cursor_shape = CursorShape::block;
  std::string shown = sent_by_present(screen_);
  EXPECT_NE(shown.find("\x1b[?12;25h"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[2 q"), std::string::npos) << "block cursor style";
  screen_.cursor_shape = CursorShape::underline;
  EXPECT_NE(sent_by_present(screen_).find("\x1b[4 q"), std::string::npos) << "underline cursor style";
  EXPECT_EQ(terminal_->cells_sent(), cells);
}

TEST_F(TerminalPresent, AnotherBufferWithTheSameCellsSendsNoCells) {
  terminal_->present(screen_);
  uint64_t cells = terminal_->cells_sent();
  ScreenBuffer copy;
  // The cursor is matched as well, because a different position alone would make present return
  // true.
  copy.cursor_row = screen_.cursor_row;
  copy.cursor_col = screen_.cursor_col;
  EXPECT_FALSE(terminal_->present(copy));
  EXPECT_EQ(terminal_->cells_sent(), cells);
}

TEST_F(TerminalPresent, ResizedSendsEverythingAgain) {
  terminal_->present(screen_);
  terminal_->resized();
  terminal_->present(screen_);
  // No cell differs between the two presents, so the second 2000 come from resized() alone.
  EXPECT_EQ(terminal_->cells_sent(), 2u * 80u * 25u);
}

TEST_F(TerminalPresent, CloseLeavesTheAlternateScreen) {
  std::string reset = terminal_->reset_sequence();
  // rfind with position 0 can match only at the start, so a result of 0 means that the sequence
  // begins with these bytes.
  EXPECT_EQ(reset.rfind("\x1b[?1049l", 0), 0u) << "the alternate screen is left first";
  terminal_->close();
  EXPECT_NE(pty_.output().find("\x1b[?1049l"), std::string::npos);
  // After close, present must still be callable and report that nothing was sent.
  EXPECT_FALSE(terminal_->present(screen_));
}

}  // namespace
