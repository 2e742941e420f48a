// Speed of the PKLITE unpacker in memory, on files from the test writer:
// 1 MiB of one byte (matches of the longest length, each copying what it
// just made), 64 KiB of noise (literals), and the unpacker tests' fixture
// (every code). Bytes per second count the unpacked program, so a time
// linear in the input shows as about the same rate at every size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../tests/support/packed_program.h"
#include "../tests/support/pklite_writer.h"
#include "pklite.h"

namespace {

std::vector<uint8_t> packed_of(const std::vector<uint8_t>& image) {
  test_support::PackOptions options;
  test_support::PackStats stats;
  return test_support::pklite_pack(test_support::make_mz_program(image, {}), options, &stats);
}

std::vector<uint8_t> noise(size_t size) {
  test_support::Noise source;
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = source.next();
  return bytes;
}

void unpack(benchmark::State& state, const std::vector<uint8_t>& packed) {
  static std::vector<uint8_t> out(pklite_output_room);
  size_t length = 0;
  PkliteInfo info;
  for (auto _ : state) {
    UnpackResult result =
        pklite_unpack(packed.data(), packed.size(), out.data(), out.size(), &length, &info);
    if (result != unpack_done) state.SkipWithError(pklite_result_text(result));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

void Runs(benchmark::State& state) {
  unpack(state, packed_of(std::vector<uint8_t>(static_cast<size_t>(state.range(0)), 0xF6)));
}
BENCHMARK(Runs)->Arg(64 << 10)->Arg(1 << 20);

void Literals(benchmark::State& state) {
  unpack(state, packed_of(noise(static_cast<size_t>(state.range(0)))));
}
BENCHMARK(Literals)->Arg(4 << 10)->Arg(64 << 10);

void Fixture(benchmark::State& state) {
  static const std::vector<uint8_t> packed = [] {
    test_support::PackOptions options;
    test_support::PackStats stats;
    return test_support::pklite_pack(test_support::fixture_program(), options, &stats);
  }();
  unpack(state, packed);
}
BENCHMARK(Fixture);

}  // namespace

BENCHMARK_MAIN();
