// Speed of the patch's block scan alone, in memory, on 1 MiB of random
// bytes: sparse (a "TXT" every 4 KiB) and dense ("TXT" written over random
// places until about a quarter of the bytes are in one), with each kind of
// scan the machine has. The mask is "TXT" itself, so
// every pass finds the same runs and writes the same bytes back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "block_scan.h"

namespace {

constexpr size_t size = 1 << 20;

std::vector<uint8_t> random_bytes(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Counts "TXT" left to right without overlap.
size_t runs_in(const std::vector<uint8_t>& bytes) {
  size_t runs = 0;
  for (size_t at = 0; at + 2 < bytes.size(); ++at)
    if (bytes[at] == 'T' && bytes[at + 1] == 'X' && bytes[at + 2] == 'T') ++runs, at += 2;
  return runs;
}

std::vector<uint8_t>& sparse() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b = random_bytes(1717);
    for (size_t at = 1000; at + 3 < size; at += 4096) std::memcpy(&b[at], "TXT", 3);
    return b;
  }();
  return bytes;
}

std::vector<uint8_t>& dense() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b = random_bytes(4242);
    std::mt19937 random(99);
    while (3 * runs_in(b) < size / 4)
      for (int k = 0; k < 4096; ++k) std::memcpy(&b[random() % (size - 2)], "TXT", 3);
    return b;
  }();
  return bytes;
}

void scan_all(benchmark::State& state, ScanKind kind, std::vector<uint8_t>& bytes) {
  if (!scan_kind_available(kind)) {
    state.SkipWithError("this machine has no such scan");
    return;
  }
  for (auto _ : state) {
    bool replaced = false;
    int run_start = 0;
    for (size_t at = 0; at < bytes.size(); at += 2048)
      benchmark::DoNotOptimize(
          scan_block_as(kind, bytes.data() + at, 2048, "TXT", &run_start, &replaced));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ScanSparse(benchmark::State& state, ScanKind kind) { scan_all(state, kind, sparse()); }
void BM_ScanDense(benchmark::State& state, ScanKind kind) { scan_all(state, kind, dense()); }
BENCHMARK_CAPTURE(BM_ScanSparse, avx2, scan_avx2);
BENCHMARK_CAPTURE(BM_ScanDense, avx2, scan_avx2);
BENCHMARK_CAPTURE(BM_ScanSparse, sse2, scan_sse2);
BENCHMARK_CAPTURE(BM_ScanDense, sse2, scan_sse2);
BENCHMARK_CAPTURE(BM_ScanSparse, portable, scan_portable);
BENCHMARK_CAPTURE(BM_ScanDense, portable, scan_portable);

// What moving the bytes costs at the least: one copy of the megabyte.
void BM_CopyOnly(benchmark::State& state) {
  std::vector<uint8_t> to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), sparse().data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_CopyOnly);

}  // namespace

BENCHMARK_MAIN();
