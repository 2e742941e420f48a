// The PKLITE unpacker on files of every variant, made by the test writer
// from a program built for it: each must give back that program byte for
// byte, and the writer must have used every code of the variant's books.
// Then damaged, cut and oversized files, each refused for its reason. The
// real editor builds are unpacked when SELMASK_EDITOR_BUILDS names the
// folder that holds them (one subfolder per build with its QBASIC.EXE).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pklite.h"
#include "support/editor_builds.h"
#include "support/files.h"
#include "support/packed_program.h"
#include "support/pklite_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::PackOptions;
using test_support::PackStats;

std::vector<uint8_t> output(pklite_output_room);

uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The length the original header kept in a packed file gives, or 0.
size_t declared_length(const std::vector<uint8_t>& packed) {
  if (packed.size() < 0x1E) return 0;
  size_t kept = get16(packed, 0x18) + 4u * get16(packed, 6);
  if (kept + 4 > packed.size()) return 0;
  size_t pages = get16(packed, kept + 2), last = get16(packed, kept);
  return pages == 0 ? 0 : (pages - 1) * 512 + (last == 0 ? 512 : last);
}

struct Unpacked {
  UnpackResult result;
  std::vector<uint8_t> program;
  PkliteInfo info;
};

// Unpacks into a room of just the length the file declares (where that
// fits the bound), so that the sanitizers see any byte written past it.
Unpacked unpack(const std::vector<uint8_t>& file) {
  size_t length = 99;
  Unpacked u{};
  size_t declared = declared_length(file);
  std::vector<uint8_t> room(declared != 0 && declared <= pklite_output_room ? declared
                                                                            : pklite_output_room);
  u.result = pklite_unpack(file.data(), file.size(), room.data(), room.size(), &length, &u.info);
  if (u.result != unpack_done) {
    EXPECT_EQ(length, 0u);
  }
  u.program.assign(room.begin(), room.begin() + static_cast<long>(length));
  return u;
}

const std::vector<uint8_t>& program() {
  static const std::vector<uint8_t> exe = test_support::fixture_program();
  return exe;
}

struct Variant {
  const char* name;
  uint16_t version;
  bool large;
  bool extra;
  int separator_every;
};

// Every version once, small and large, extra compression (with its long
// relocation table) with both, and the separator marker.
const Variant variants[] = {
    {"v1_00_small", 0x100, false, false, 0},
    {"v1_03_large", 0x103, true, false, 0},
    {"v1_05_small_extra", 0x105, false, true, 0},
    {"v1_10_large_extra", 0x10A, true, true, 0},
    {"v1_12_large", 0x10C, true, false, 0},
    {"v1_13_small", 0x10D, false, false, 0},
    {"v1_14_large_extra", 0x10E, true, true, 0},
    {"v1_15_small", 0x10F, false, false, 0},
    {"v1_15_large_separators", 0x10F, true, false, 40},
    {"v1_20_small_separators", 0x114, false, false, 40},
    {"v1_50_small_extra", 0x132, false, true, 0},
    {"v2_01_large", 0x201, true, false, 0},
};

// A program with an overlay: the bytes after its image, which no variant
// compresses, follow the unpacked program as they followed the packed one.
TEST(Pklite, OverlayFollowsTheProgram) {
  std::vector<uint8_t> exe = program();
  for (int k = 0; k < 700; ++k) exe.push_back(static_cast<uint8_t>(k * 7));
  PackOptions options;
  PackStats stats;
  std::vector<uint8_t> packed = test_support::pklite_pack(exe, options, &stats);
  size_t length = 0;
  PkliteInfo info;
  ASSERT_EQ(
      pklite_unpack(packed.data(), packed.size(), output.data(), output.size(), &length, &info),
      unpack_done);
  EXPECT_TRUE(std::vector<uint8_t>(output.begin(), output.begin() + static_cast<long>(length)) ==
              exe);
  // Where the room holds the program but not its overlay too.
  EXPECT_EQ(
      pklite_unpack(packed.data(), packed.size(), output.data(), exe.size() - 1, &length, &info),
      unpack_too_large);
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class Variants : public testing::TestWithParam<Variant> {};

TEST_P(Variants, GiveBackTheProgramByteForByte) {
  const Variant& v = GetParam();
  PackOptions options;
  options.version = v.version;
  options.large = v.large;
  options.extra = v.extra;
  options.separator_every = v.separator_every;
  PackStats stats;
  std::vector<uint8_t> packed = test_support::pklite_pack(program(), options, &stats);

  // The fixture used every code: literals, every length class of the
  // variant's book up to its longest match, every offset code.
  const int longest = v.large ? 277 : 262;
  const int coded = v.large ? 24 : 9;
  EXPECT_GT(stats.literals, 0);
  for (int length = 2; length <= coded + 1; ++length)
    EXPECT_GT(stats.lengths[length], 0) << "length " << length;
  EXPECT_GT(stats.lengths[longest], 0);
  for (int high = 0; high < 32; ++high) EXPECT_GT(stats.offset_highs[high], 0) << "high " << high;
  EXPECT_EQ(stats.separators > 0, v.separator_every > 0);

  Unpacked u = unpack(packed);
  ASSERT_EQ(u.result, unpack_done) << pklite_result_text(u.result);
  EXPECT_EQ(u.info.version, v.version);
  EXPECT_EQ(u.info.large, v.large);
  EXPECT_EQ(u.info.extra, v.extra);
  EXPECT_TRUE(u.program == program());
}

INSTANTIATE_TEST_SUITE_P(Pklite, Variants, testing::ValuesIn(variants),
                         [](const testing::TestParamInfo<Variant>& info) {
                           return std::string(info.param.name);
                         });

// Fields of the original header, as kept in the packed file from 0x56 on
// (the writer's packed header keeps it after its 23-byte text and its one
// relocation).
constexpr size_t kept_at = 0x1E + 23 + 4;
size_t kept_field(size_t original_offset) { return kept_at + original_offset - 2; }

void set16(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  test_support::put16(b, at, value);
}

struct Refusal {
  const char* name;
  void (*spoil)(std::vector<uint8_t>& packed);
  UnpackResult result;
};

const Refusal refusals[] = {
    {"NoMzProgram", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, unpack_not_packed},
    // A plain program of one relocation: its entry point is not PKLITE's.
    {"PlainProgram",
     [](std::vector<uint8_t>& f) {
       f = test_support::make_mz_program(test_support::fixture_image(), {{0x0010, 0}});
     },
     unpack_not_packed},
    // PKLITE's entry point, but the relocations of a plain program.
    {"ManyRelocationsAtPklitesEntry",
     [](std::vector<uint8_t>& f) {
       f = program();
       set16(f, 0x14, 0x0100);
       set16(f, 0x16, 0xFFF0);
     },
     unpack_not_packed},
    {"UnknownVersion", [](std::vector<uint8_t>& f) { set16(f, 0x1C, 0x2109); },
     unpack_unknown_variant},
    {"UnknownFlag", [](std::vector<uint8_t>& f) { set16(f, 0x1C, 0x410F); },
     unpack_unknown_variant},
    {"DecompressorOfAnotherLayout",
     [](std::vector<uint8_t>& f) {
       f[get16(f, 8) * 16u + test_support::pklite_move_from_at] = 0x90;
     },
     unpack_unknown_variant},
    {"OriginalHeaderNotKept", [](std::vector<uint8_t>& f) { set16(f, 0x18, 0x70); },
     unpack_unknown_variant},
    // The first code is a match, with nothing yet to copy from.
    {"MatchBeforeAnyByte",
     [](std::vector<uint8_t>& f) {
       size_t data = get16(f, 8) * 16u + test_support::pklite_data_at;
       set16(f, data, 0xFFFF);
     },
     unpack_damaged},
    {"StreamCutShort", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }, unpack_damaged},
    // The header asks for a page more than the stream gives, or one less.
    {"EndMarkerBeforeTheEnd",
     [](std::vector<uint8_t>& f) { set16(f, kept_field(4), get16(f, kept_field(4)) + 1u); },
     unpack_damaged},
    {"StreamPastTheEnd",
     [](std::vector<uint8_t>& f) { set16(f, kept_field(4), get16(f, kept_field(4)) - 1u); },
     unpack_damaged},
    // One byte less: the image's last byte, a literal, has no room.
    {"LastLiteralPastTheEnd",
     [](std::vector<uint8_t>& f) { set16(f, kept_field(2), get16(f, kept_field(2)) - 1u); },
     unpack_damaged},
    // The footer and part of the relocation table cut off.
    {"RelocationTableCutShort", [](std::vector<uint8_t>& f) { f.erase(f.end() - 8 - 3, f.end()); },
     unpack_damaged},
    {"MoreRelocationsThanTheHeaderSays",
     [](std::vector<uint8_t>& f) { set16(f, kept_field(6), get16(f, kept_field(6)) - 1u); },
     unpack_damaged},
    {"FewerRelocationsThanTheHeaderSays",
     [](std::vector<uint8_t>& f) { set16(f, kept_field(6), get16(f, kept_field(6)) + 1u); },
     unpack_damaged},
    {"RelocationTableOutsideTheHeader",
     [](std::vector<uint8_t>& f) { set16(f, kept_field(0x18), 0x3F); }, unpack_damaged},
    // A load image of more than 1 MiB, and a header of more than 64 KiB.
    {"ImagePastTheBound", [](std::vector<uint8_t>& f) { set16(f, kept_field(4), 2060); },
     unpack_too_large},
    {"HeaderPastTheBound",
     [](std::vector<uint8_t>& f) {
       set16(f, kept_field(4), 200);
       set16(f, kept_field(8), 0x1001);
     },
     unpack_too_large},
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AreTold) {
  PackOptions options;
  PackStats stats;
  std::vector<uint8_t> packed = test_support::pklite_pack(program(), options, &stats);
  ASSERT_EQ(unpack(packed).result, unpack_done);
  GetParam().spoil(packed);
  EXPECT_EQ(unpack(packed).result, GetParam().result) << pklite_result_text(unpack(packed).result);
}

INSTANTIATE_TEST_SUITE_P(Pklite, Refusals, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

// Streams PKLITE never makes, of 300 bytes of 'A': a match of the length
// a byte of 0xFD would give (one past the longest), and a match of
// offset 0. Each is refused; the same stream with a match PKLITE makes
// is unpacked.
struct OddStream {
  const char* name;
  bool large;
  int length;  // of the match after the first literal
  int offset;
  UnpackResult result;
};

void PrintTo(const OddStream& o, std::ostream* os) { *os << o.name; }

class OddStreams : public testing::TestWithParam<OddStream> {};

TEST_P(OddStreams, AreRefused) {
  const OddStream& o = GetParam();
  using test_support::pklite_detail::StreamWriter;
  PackOptions options;
  options.large = o.large;
  StreamWriter s;
  s.bit(0);
  s.byte('A');
  s.bit(1);
  test_support::pklite_detail::put_length(s, options, o.length);
  s.bits(test_support::pklite_detail::offset_codes()[0]);
  s.byte(static_cast<uint8_t>(o.offset));
  for (int k = 1 + o.length; k < 300; ++k) {
    s.bit(0);
    s.byte('A');
  }
  test_support::pklite_detail::put_marker(s, options, 0xFF);
  std::vector<uint8_t> stream = s.finish();
  PackStats stats;
  std::vector<uint8_t> packed = test_support::pklite_pack(
      test_support::make_mz_program(std::vector<uint8_t>(300, 'A'), {}), options, &stats, &stream);
  EXPECT_EQ(unpack(packed).result, o.result) << pklite_result_text(unpack(packed).result);
}

const OddStream odd_streams[] = {
    {"SmallLongestMatch", false, 262, 1, unpack_done},
    {"SmallMatchPastTheLongest", false, 263, 1, unpack_damaged},
    {"LargeLongestMatch", true, 277, 1, unpack_done},
    {"LargeMatchPastTheLongest", true, 278, 1, unpack_damaged},
    {"MatchOfOffsetZero", true, 20, 0, unpack_damaged},
};

INSTANTIATE_TEST_SUITE_P(Pklite, OddStreams, testing::ValuesIn(odd_streams),
                         [](const testing::TestParamInfo<OddStream>& info) {
                           return std::string(info.param.name);
                         });

// A stream with more relocations than the header says, where they would
// run past the end of the whole program: refused before any is written
// there (the sanitizers watch the room of just the program's length).
TEST(Pklite, RelocationsPastTheProgramAreRefused) {
  std::vector<std::pair<uint16_t, uint16_t>> table(300, {0x0010, 0});
  std::vector<uint8_t> image(16, 0x90);
  PackOptions options;
  PackStats stats;
  std::vector<uint8_t> packed =
      test_support::pklite_pack(test_support::make_mz_program(image, table), options, &stats);
  ASSERT_EQ(unpack(packed).result, unpack_done);
  set16(packed, kept_field(6), 0);        // no relocations
  set16(packed, kept_field(8), 2);        // a header of 32 bytes
  set16(packed, kept_field(2), 32 + 16);  // the program: 48 bytes
  set16(packed, kept_field(4), 1);
  EXPECT_EQ(declared_length(packed), 48u);
  EXPECT_EQ(unpack(packed).result, unpack_damaged);
}

TEST(Pklite, OutputRoomTooSmallIsRefused) {
  PackOptions options;
  PackStats stats;
  std::vector<uint8_t> packed = test_support::pklite_pack(program(), options, &stats);
  size_t length = 0;
  PkliteInfo info;
  EXPECT_EQ(pklite_unpack(packed.data(), packed.size(), output.data(), program().size() - 1,
                          &length, &info),
            unpack_too_large);
  EXPECT_EQ(
      pklite_unpack(packed.data(), packed.size(), output.data(), program().size(), &length, &info),
      unpack_done);
}

// Every prefix of a packed file is refused (or, whole, unpacked), and
// never read past.
TEST(Pklite, EveryPrefixIsRefused) {
  PackOptions options;
  options.large = false;
  PackStats stats;
  std::vector<uint8_t> packed = test_support::pklite_pack(program(), options, &stats);
  for (size_t cut = 0; cut < packed.size(); cut += 97) {
    std::vector<uint8_t> part(packed.begin(), packed.begin() + static_cast<long>(cut));
    EXPECT_NE(unpack(part).result, unpack_done) << cut;
  }
}

// The real builds of the editor, where the machine has them.
TEST(PkliteEditorBuilds, EachUnpacksToTheLengthItsHeaderGives) {
  const auto builds = test_support::editor_builds();
  if (builds.empty()) GTEST_SKIP() << "SELMASK_EDITOR_BUILDS names no folder of editor builds";
  for (const auto& build : builds) {
    const fs::path& exe = build.exe;
    std::string bytes = test_support::read_file(exe);
    std::vector<uint8_t> packed(bytes.begin(), bytes.end());
    Unpacked u = unpack(packed);
    ASSERT_EQ(u.result, unpack_done) << exe << ": " << pklite_result_text(u.result);
    // The length the kept original header gives: its pages and last page.
    EXPECT_EQ(u.program.size(), declared_length(packed)) << exe;
    std::string text(u.program.begin(), u.program.end());
    size_t txt = 0;
    for (size_t at = text.find("TXT"); at != std::string::npos; at = text.find("TXT", at + 3))
      ++txt;
    EXPECT_GE(txt, 1u) << exe;
    EXPECT_NE(text.find("*.TXT"), std::string::npos) << exe;
    std::printf("%s: PKLITE %d.%02d %s%s, %zu bytes packed, %zu unpacked, %zu \"TXT\"\n",
                build.name.c_str(), u.info.version >> 8, u.info.version & 0xFF,
                u.info.large ? "large" : "small", u.info.extra ? ", extra" : "", packed.size(),
                u.program.size(), txt);
  }
}

}  // namespace
