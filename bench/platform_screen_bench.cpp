// How fast the screen buffer takes cell writes, and what a present of the
// terminal backend costs for a full-screen change, a one-cell change and
// no change. The presents run curses on a pseudo terminal (TERM
// xterm-256color, 100 by 30) whose output a thread reads and throws away,
// so no real terminal is needed; "bytes" is what each present sent. The
// last figure is what a keyboard poll costs when nothing was typed, the
// read a job makes after every block it copies.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "screen.h"
#include "terminal_input.h"
#include "terminal_screen.h"

namespace {

void BM_CellWrites(benchmark::State& state) {
  ScreenBuffer screen;
  uint8_t ch = 0;
  for (auto _ : state) {
    ++ch;
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < ScreenBuffer::columns; ++col) screen.put(row, col, ch, 0x1F);
    benchmark::DoNotOptimize(screen.bytes());
  }
  state.SetItemsProcessed(state.iterations() * 25 * ScreenBuffer::columns);
}
BENCHMARK(BM_CellWrites);

// curses on a pseudo terminal, for the life of the benchmark program.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("TERM", "xterm-256color", 1);
    struct winsize size {};
    size.ws_col = 100;
    size.ws_row = 30;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    reader_ = std::thread([this] { drain(); });
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    std::string error;
    terminal_ = TerminalScreen::open(out_, in_, true, &error);
    if (!terminal_) std::fprintf(stderr, "curses on the pseudo terminal: %s\n", error.c_str());
  }
  ~PseudoTerminal() {
    terminal_.reset();
    stop_ = true;
    reader_.join();
  }
  TerminalScreen* terminal() { return terminal_.get(); }
  uint64_t bytes() const { return bytes_; }

 private:
  void drain() {
    char buffer[65536];
    while (!stop_) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes_ += static_cast<uint64_t>(n);
    }
  }

  int master_ = -1, slave_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_{0};
  std::unique_ptr<TerminalScreen> terminal_;
};

PseudoTerminal& pty() {
  static PseudoTerminal instance;
  return instance;
}

// Runs presents after change(screen, i) and reports the bytes per present.
template <typename Change>
void run_presents(benchmark::State& state, Change change) {
  TerminalScreen* terminal = pty().terminal();
  if (terminal == nullptr) {
    state.SkipWithError("no curses on the pseudo terminal");
    return;
  }
  ScreenBuffer screen;
  terminal->present(screen);
  uint64_t bytes_before = pty().bytes();
  uint64_t cells_before = terminal->cells_sent();
  uint64_t i = 0;
  for (auto _ : state) {
    change(screen, i++);
    benchmark::DoNotOptimize(terminal->present(screen));
  }
  // Let the reader catch up before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(pty().bytes() - bytes_before) / n;
  state.counters["cells"] = static_cast<double>(terminal->cells_sent() - cells_before) / n;
}

void BM_PresentFullScreenChange(benchmark::State& state) {
  run_presents(state, [](ScreenBuffer& screen, uint64_t i) {
    // Two pictures in turn: every cell differs from the one before.
    screen.fill(i % 2 ? 0xB1 : 'x', i % 2 ? 0x1E : 0x70);
  });
}
BENCHMARK(BM_PresentFullScreenChange);

void BM_PresentOneCellChange(benchmark::State& state) {
  run_presents(state, [](ScreenBuffer& screen, uint64_t i) {
    screen.put(12, 40, static_cast<uint8_t>('0' + i % 10), 0x1F);
  });
}
BENCHMARK(BM_PresentOneCellChange);

void BM_PresentNoChange(benchmark::State& state) {
  run_presents(state, [](ScreenBuffer&, uint64_t) {});
}
BENCHMARK(BM_PresentNoChange);

// A progress bar of a job: one cell in a different place each time.
void BM_PresentMovingCell(benchmark::State& state) {
  run_presents(state, [](ScreenBuffer& screen, uint64_t i) {
    // Each pass over the screen draws the other block, so every put changes.
    uint8_t block = (i / 2000) % 2 ? 0xDB : 0xB2;
    screen.put(static_cast<int>(i / 80 % 25), static_cast<int>(i % 80), block, 0x1F);
  });
}
BENCHMARK(BM_PresentMovingCell);

void BM_ReadInputNothingTyped(benchmark::State& state) {
  TerminalScreen* terminal = pty().terminal();
  if (terminal == nullptr) {
    state.SkipWithError("no curses on the pseudo terminal");
    return;
  }
  std::vector<TerminalInput> burst;
  TerminalInputReader reader;
  for (auto _ : state) {
    burst.clear();
    benchmark::DoNotOptimize(reader.read(*terminal, 0, burst));
  }
}
BENCHMARK(BM_ReadInputNothingTyped);

}  // namespace

BENCHMARK_MAIN();
