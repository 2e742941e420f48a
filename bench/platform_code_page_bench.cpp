// What the reverse lookup of code page 437 costs: the byte for a Unicode
// character, as typed terminal input and key scripts need it. "items" are
// characters looked up: the whole upper half of the code page, then
// characters the code page lacks (a miss searches as far as a lookup can).
#include <benchmark/benchmark.h>

#include <vector>

#include "cp437.h"

namespace {

void run_lookups(benchmark::State& state, const std::vector<char32_t>& characters) {
  for (auto _ : state) {
    for (char32_t cp : characters) benchmark::DoNotOptimize(unicode_to_cp437(cp));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(characters.size()));
}

void BM_UpperHalfLookups(benchmark::State& state) {
  std::vector<char32_t> characters;
  for (int byte = 0x80; byte <= 0xFF; ++byte) characters.push_back(cp437_to_unicode(static_cast<uint8_t>(byte)));
  run_lookups(state, characters);
}
BENCHMARK(BM_UpperHalfLookups);

void BM_MissingCharacterLookups(benchmark::State& state) {
  std::vector<char32_t> characters;
  for (char32_t cp = 0x4E00; cp < 0x4E80; ++cp) characters.push_back(cp);  // CJK ideographs
  run_lookups(state, characters);
}
BENCHMARK(BM_MissingCharacterLookups);

}  // namespace

BENCHMARK_MAIN();
