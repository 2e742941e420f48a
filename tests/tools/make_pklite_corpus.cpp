// Writes the seed corpus of the PKLITE fuzz target: a small program built
// like the unpacker tests' fixture (noise, copies of many lengths, a run,
// the editor's strings), packed by the test writer in each variant.
//
// usage: make_pklite_corpus DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "../support/packed_program.h"
#include "../support/pklite_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pklite_corpus DIRECTORY\n");
    return 2;
  }
  test_support::Noise noise;
  std::vector<uint8_t> image;
  for (int k = 0; k < 600; ++k) image.push_back(noise.next());
  for (int length : {2, 3, 4, 5, 9, 10, 12, 13, 24, 25, 40, 262, 277}) {
    size_t from = image.size() - static_cast<size_t>(length * 7 % 500 + 3);
    for (int k = 0; k < length; ++k) image.push_back(image[from + static_cast<size_t>(k)]);
    image.push_back(noise.next());
  }
  image.insert(image.end(), 300, 0);
  test_support::append_text(image, "File Name:*.TXT");
  const std::vector<uint8_t> program =
      test_support::make_mz_program(image, test_support::fixture_relocations());

  const struct {
    const char* name;
    uint16_t version;
    bool large, extra;
    int separators;
  } variants[] = {{"v1_00_small", 0x100, false, false, 0},
                  {"v1_15_large", 0x10F, true, false, 0},
                  {"v1_15_large_separators", 0x10F, true, false, 3},
                  {"v1_05_small_extra", 0x105, false, true, 0},
                  {"v2_01_large_extra", 0x201, true, true, 0}};
  for (const auto& v : variants) {
    test_support::PackOptions options;
    options.version = v.version;
    options.large = v.large;
    options.extra = v.extra;
    options.separator_every = v.separators;
    test_support::PackStats stats;
    std::vector<uint8_t> packed = test_support::pklite_pack(program, options, &stats);
    std::string path = std::string(argv[1]) + "/" + v.name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(packed.data(), 1, packed.size(), out) != packed.size() ||
        std::fclose(out) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
