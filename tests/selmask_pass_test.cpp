// The patch pass in-process, on real files of a DOS drive: the edge cases
// of blocks and look-ahead byte for byte, a randomised comparison against
// a plain model of the block scan, read errors told apart from the end of
// the source, the per-block hooks, and the split of a DOS path.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos.h"
#include "selmask.h"
#include "selmask_harness.h"
#include "test_hooks.h"

namespace {

using selmask_test::read_file;
using selmask_test::ScratchDir;
using selmask_test::write_file;

// The block scan written the plain way: cut the source into blocks of
// 2048, find "TXT" left to right without overlap in the bytes as read,
// and finish a run that a full block leaves open with the next one or two
// bytes, which are then not looked at again.
std::string model_pass(const std::string& source, const std::string& mask3, bool* replaced) {
  std::string out;
  *replaced = false;
  size_t pos = 0;
  while (pos < source.size()) {
    size_t length = std::min<size_t>(2048, source.size() - pos);
    const std::string read = source.substr(pos, length);
    std::string block = read;
    pos += length;
    size_t open_from = 0;  // first byte not part of a replaced run
    for (size_t at = read.find("TXT"); at != std::string::npos; at = read.find("TXT", at + 3)) {
      block.replace(at, 3, mask3);
      *replaced = true;
      open_from = at + 3;
    }
    if (length == 2048) {
      if (read[2047] == 'T' && open_from <= 2047) {
        std::string more = source.substr(pos, 2);
        pos += more.size();
        block += more;
        if (more == "XT") {
          block.replace(2047, 3, mask3);
          *replaced = true;
        }
      } else if (read.compare(2046, 2, "TX") == 0 && open_from <= 2046) {
        std::string more = source.substr(pos, 1);
        pos += more.size();
        block += more;
        if (more == "T") {
          block.replace(2046, 3, mask3);
          *replaced = true;
        }
      }
    }
    out += block;
  }
  return out;
}

class PatchPass : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_DRIVE_C", scratch_.root().c_str(), 1);
    std::filesystem::current_path(scratch_.root());
    dos_reset();
    dos_test_fail_reads(nullptr, 0);
  }
  void TearDown() override {
    dos_test_fail_reads(nullptr, 0);
    unsetenv("DOS_DRIVE_C");
    dos_reset();
  }

  // Runs the pass from SOURCE.BIN into WORK.BIN; the work file's bytes.
  PassResult run(const std::string& source, const std::string& mask3, PassCounts* counts,
                 bool (*after_read)() = nullptr, void (*after_write)(int64_t) = nullptr) {
    write_file(scratch_ / "SOURCE.BIN", source);
    DosFile* in = dos_fopen("C:\\SOURCE.BIN", "rb");
    DosFile* out = dos_fopen("C:\\WORK.BIN", "wb");
    EXPECT_NE(in, nullptr);
    EXPECT_NE(out, nullptr);
    PassResult result = patch_pass(in, out, mask3.data(), after_read, after_write, counts);
    dos_fclose(in);
    EXPECT_EQ(dos_fclose(out), 0);
    work_ = read_file(scratch_ / "WORK.BIN");
    return result;
  }

  // The pass over source writes exactly what the plain model makes of it,
  // counts every byte and tells whether it replaced anything.
  void expect_model_output(const std::string& source, const std::string& mask3) {
    bool expected_replaced = false;
    std::string expected = model_pass(source, mask3, &expected_replaced);
    PassCounts counts{};
    ASSERT_EQ(run(source, mask3, &counts), pass_done);
    ASSERT_EQ(work_.size(), source.size());
    ASSERT_TRUE(work_ == expected) << "first difference at "
                                   << std::mismatch(work_.begin(), work_.end(), expected.begin())
                                              .first -
                                          work_.begin();
    ASSERT_EQ(counts.written, static_cast<int64_t>(source.size()));
    ASSERT_EQ(counts.replaced, expected_replaced);
  }

  ScratchDir scratch_;
  std::string work_;
};

// A source of size bytes of 'a' with the texts put at their offsets.
std::string source_of(size_t size, std::vector<std::pair<size_t, std::string>> texts) {
  std::string bytes(size, 'a');
  for (auto& [at, text] : texts) bytes.replace(at, text.size(), text);
  return bytes;
}

struct EdgeCase {
  const char* name;
  std::string source;
  std::string mask3;
  std::string expected;
  bool replaced;
};

TEST_F(PatchPass, EdgeCasesAreWrittenByteForByte) {
  const std::string mask = "DOC";
  std::vector<EdgeCase> cases = {
      {"T last byte of a full block", source_of(4096, {{2047, "TXT"}}), mask,
       source_of(4096, {{2047, "DOC"}}), true},
      {"T X last two bytes of a full block", source_of(4096, {{2046, "TXT"}}), mask,
       source_of(4096, {{2046, "DOC"}}), true},
      {"2048k+1 bytes, T at 2048k-1: the one byte read ahead is written",
       source_of(2049, {{2047, "T"}, {2048, "X"}}), mask, source_of(2049, {{2047, "TX"}}), false},
      {"exactly 2048k ending in T", source_of(4096, {{4095, "T"}}), mask,
       source_of(4096, {{4095, "T"}}), false},
      {"exactly 2048k ending in T X", source_of(4096, {{4094, "TX"}}), mask,
       source_of(4096, {{4094, "TX"}}), false},
      {"occurrence in the last three bytes", source_of(3000, {{2997, "TXT"}}), mask,
       source_of(3000, {{2997, "DOC"}}), true},
      {"occurrence in the last three bytes of a full block", source_of(2048, {{2045, "TXT"}}),
       mask, source_of(2048, {{2045, "DOC"}}), true},
      {"lower case is left alone", source_of(100, {{10, "txt"}, {20, "Txt"}, {30, "tXT"}}), mask,
       source_of(100, {{10, "txt"}, {20, "Txt"}, {30, "tXT"}}), false},
      {"T?X is left alone", source_of(100, {{10, "TaXT"}, {20, "T.X"}}), mask,
       source_of(100, {{10, "TaXT"}, {20, "T.X"}}), false},
      {"TXTXT: only the first three", source_of(100, {{10, "TXTXT"}}), mask,
       source_of(100, {{10, "DOCXT"}}), true},
      {"TTXT: the last three", source_of(100, {{10, "TTXT"}}), mask,
       source_of(100, {{10, "TDOC"}}), true},
      {"TXXT: none", source_of(100, {{10, "TXXT"}}), mask, source_of(100, {{10, "TXXT"}}), false},
      {"TXTTXT: both", source_of(100, {{10, "TXTTXT"}}), mask,
       source_of(100, {{10, "DOCDOC"}}), true},
      {"every occurrence, not only the first", source_of(5000, {{0, "TXT"}, {3000, "TXT"}}), mask,
       source_of(5000, {{0, "DOC"}, {3000, "DOC"}}), true},
      {"empty source", "", mask, "", false},
      {"two-character mask writes the two and a NUL", source_of(50, {{5, "*.TXT"}}),
       std::string("DO\0", 3), source_of(50, {{5, std::string("*.DO\0", 5)}}), true},
      {"default mask: an asterisk and two NULs", source_of(50, {{5, "*.TXT"}}),
       std::string("*\0\0", 3), source_of(50, {{5, std::string("*.*\0\0", 5)}}), true},
      {"a mask holding T X starts no new run", source_of(50, {{5, "TXTXT"}}), "TXT",
       source_of(50, {{5, "TXTXT"}}), true},
      {"a mask ending in T before XT starts no new run", source_of(50, {{5, "TXTXT"}}), "XXT",
       source_of(50, {{5, "XXTXT"}}), true},
      // A run that would begin among the read-ahead bytes is not looked for.
      {"run starting in the look-ahead is missed", source_of(4096, {{2047, "TTXT"}}), mask,
       source_of(4096, {{2047, "TTXT"}}), false},
      {"look-ahead that does not complete the run", source_of(4096, {{2047, "TXa"}}), mask,
       source_of(4096, {{2047, "TXa"}}), false},
  };
  // The same at the ends of the larger pieces the disk may be read in: the
  // look-ahead bytes lie beyond such a read, also beyond the second one,
  // which follows the bytes the first left over.
  static const std::string names[] = {"T at the end of 16 KiB", "T X at the end of 16 KiB",
                                      "T at the end of 32 KiB", "T X at the end of 32 KiB",
                                      "T at the end of 64 KiB", "T X at the end of 64 KiB",
                                      "T at the end of 128 KiB", "T X at the end of 128 KiB",
                                      "T at the end of 256 KiB", "T X at the end of 256 KiB",
                                      "T at the end of 512 KiB", "T X at the end of 512 KiB",
                                      "T at the end of 1 MiB", "T X at the end of 1 MiB",
                                      "T at the end of 2 MiB", "T X at the end of 2 MiB"};
  static const size_t ends[] = {16384, 32768, 65536, 131072, 262144, 524288, 1048576, 2097152};
  for (size_t k = 0; k < std::size(ends); ++k) {
    size_t piece = ends[k];
    for (size_t open = 1; open <= 2; ++open)
      cases.push_back({names[2 * k + open - 1].c_str(), source_of(piece + 5000, {{piece - open, "TXT"}}),
                       mask, source_of(piece + 5000, {{piece - open, "DOC"}}), true});
  }
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PassCounts counts{};
    ASSERT_EQ(run(c.source, c.mask3, &counts), pass_done);
    EXPECT_EQ(work_.size(), c.source.size());
    EXPECT_EQ(counts.written, static_cast<int64_t>(c.source.size()));
    EXPECT_EQ(work_ == c.expected, true) << "work file differs from the expected bytes";
    EXPECT_EQ(counts.replaced, c.replaced);
    bool model_replaced = false;
    EXPECT_EQ(model_pass(c.source, c.mask3, &model_replaced) == c.expected, true)
        << "the model disagrees with the case";
  }
}

TEST_F(PatchPass, AgreesWithThePlainModelOnRandomSources) {
  // Sources over 'T', 'X' and one other byte, sizes around multiples of
  // 2048, masks of any three of those bytes, NUL and '*'.
  const uint32_t seed = 20261222;
  std::mt19937 random(seed);
  const char alphabet[] = {'T', 'X', 'a'};
  const char mask_bytes[] = {'T', 'X', 'a', '\0', '*'};
  for (int iteration = 0; iteration < 400; ++iteration) {
    size_t blocks = random() % 4;
    int offset = static_cast<int>(random() % 9) - 4;
    size_t size = static_cast<size_t>(std::max<long>(0, static_cast<long>(blocks * 2048) + offset));
    std::string source(size, 'a');
    // Dense in T and X so runs cross every block boundary now and then.
    for (auto& byte : source) byte = alphabet[random() % 3];
    std::string mask3;
    for (int i = 0; i < 3; ++i) mask3 += mask_bytes[random() % 5];

    SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(iteration) +
                 " size " + std::to_string(size));
    ASSERT_NO_FATAL_FAILURE(expect_model_output(source, mask3));
  }
}

// Sources of many blocks, far more than the pass reads from the disk at a
// time: the blocks that straddle its reads must come out as the model says.
std::string dense_source(std::mt19937& random, size_t size) {
  const char alphabet[] = {'T', 'X', 'a'};
  std::string source(size, 'a');
  for (auto& byte : source) byte = alphabet[random() % 3];
  return source;
}

TEST_F(PatchPass, AgreesWithThePlainModelOnLargeSources) {
  // Every block takes look-ahead bytes, so block ends fall at every offset
  // of the disk reads in turn, a few megabytes on.
  struct Periodic {
    const char* name;
    std::string period;
  };
  const Periodic periodic[] = {
      {"each block ends in T, X T after it", std::string(2047, 'a') + "TXT"},
      {"each block ends in T X, T after it", std::string(2046, 'a') + "TXT"},
      {"each block ends in T, X and another byte after it", std::string(2047, 'a') + "TXa"},
  };
  for (const Periodic& p : periodic) {
    SCOPED_TRACE(p.name);
    std::string source;
    for (int i = 0; i < 2100; ++i) source += p.period;
    ASSERT_NO_FATAL_FAILURE(expect_model_output(source, "DOC"));
  }

  const uint32_t seed = 7001;
  std::mt19937 random(seed);
  for (int iteration = 0; iteration < 24; ++iteration) {
    size_t size = 60000 + random() % 240000;
    std::string source = dense_source(random, size);
    SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(iteration) +
                 " size " + std::to_string(size));
    ASSERT_NO_FATAL_FAILURE(expect_model_output(source, "DOC"));
  }
}

int escape_at_read = 0;
int reads_seen = 0;
bool escape_at_chosen_read() { return ++reads_seen == escape_at_read; }

// However the pass stops, the work file holds the bytes done so far, as
// the model gives them, and nothing more.
TEST_F(PatchPass, StoppedPassLeavesTheBytesDoneInTheWorkFile) {
  std::mt19937 random(31337);
  const std::string source = dense_source(random, 250000);
  bool ignored = false;
  const std::string expected = model_pass(source, "DOC", &ignored);
  struct Stop {
    const char* name;
    int escape_at;       // the read that sees Esc, 0 for none
    int64_t fail_after;  // bytes before reads fail, -1 for none
    PassResult result;
  };
  const Stop stops[] = {
      {"Esc at the 2nd block", 2, -1, pass_interrupted},
      {"Esc at the 40th block", 40, -1, pass_interrupted},
      {"Esc at the 100th block", 100, -1, pass_interrupted},
      {"read error in the first disk read", 0, 5000, pass_read_error},
      {"read error far in", 0, 150001, pass_read_error},
      {"read error at the last byte", 0, 249999, pass_read_error},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    escape_at_read = stop.escape_at;
    reads_seen = 0;
    if (stop.fail_after >= 0) dos_test_fail_reads("SOURCE.BIN", stop.fail_after);
    PassCounts counts{};
    EXPECT_EQ(run(source, "DOC", &counts, stop.escape_at ? escape_at_chosen_read : nullptr),
              stop.result);
    dos_test_fail_reads(nullptr, 0);
    ASSERT_EQ(work_.size(), static_cast<size_t>(counts.written));
    EXPECT_LT(counts.written, static_cast<int64_t>(source.size()));
    EXPECT_TRUE(work_ == expected.substr(0, work_.size()));
    if (stop.escape_at) {
      EXPECT_EQ(reads_seen, stop.escape_at);
    }
    if (stop.fail_after >= 0) {
      EXPECT_LE(counts.written, stop.fail_after);
    }
  }
}

TEST_F(PatchPass, ReadErrorsAreToldApartFromTheEnd) {
  struct ReadFailure {
    const char* name;
    std::string source;
    int64_t fail_after;
  };
  const std::vector<ReadFailure> failures = {
      {"inside the first block", source_of(5000, {}), 1000},
      {"at a block boundary: the next block's read fails", source_of(6144, {}), 2048},
      {"in the look-ahead after a T", source_of(6144, {{2047, "TXT"}}), 2048},
      {"in the second look-ahead byte", source_of(6144, {{2047, "TXT"}}), 2049},
      {"in the look-ahead after T X", source_of(6144, {{2046, "TXT"}}), 2048},
      {"in the last, short block", source_of(4100, {}), 4097},
  };
  for (const ReadFailure& f : failures) {
    SCOPED_TRACE(f.name);
    dos_test_fail_reads("SOURCE.BIN", f.fail_after);
    PassCounts counts{};
    EXPECT_EQ(run(f.source, "DOC", &counts), pass_read_error);
    EXPECT_LT(counts.written, static_cast<int64_t>(f.source.size()));
    dos_test_fail_reads(nullptr, 0);
  }
}

int reads_before_escape = 0;
bool escape_on_third_read() { return ++reads_before_escape == 3; }
std::vector<int64_t> progress_seen;
void note_progress(int64_t written) { progress_seen.push_back(written); }

TEST_F(PatchPass, HooksRunOncePerBlockWithTheBytesWritten) {
  progress_seen.clear();
  PassCounts counts{};
  // Look-ahead bytes are counted with their block, so the counts end at
  // the source length exactly.
  ASSERT_EQ(run(source_of(5000, {{2047, "TXT"}}), "DOC", &counts, nullptr, note_progress),
            pass_done);
  EXPECT_EQ(progress_seen, (std::vector<int64_t>{2050, 4098, 5000}));

  // Esc at the third block: two blocks are written, the third is not.
  reads_before_escape = 0;
  progress_seen.clear();
  EXPECT_EQ(run(source_of(8192, {}), "DOC", &counts, escape_on_third_read, note_progress),
            pass_interrupted);
  EXPECT_EQ(counts.written, 4096);
  EXPECT_EQ(progress_seen, (std::vector<int64_t>{2048, 4096}));
}

TEST(SplitPath, PartsAsTheCRuntimeSplitsThem) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"C:\\DOS\\QBASIC.EXE", "C:", "\\DOS\\", "QBASIC", ".EXE"},
      {"C:\\QBASIC.EXE", "C:", "\\", "QBASIC", ".EXE"},
      {"QBASIC.EXE", "", "", "QBASIC", ".EXE"},
      {"dos\\QBASIC.EXE", "", "dos\\", "QBASIC", ".EXE"},
      {"d:bin/\\QBASIC.EXE", "d:", "bin/\\", "QBASIC", ".EXE"},
      {"..\\OLD.DIR\\QBASIC.EXE", "", "..\\OLD.DIR\\", "QBASIC", ".EXE"},
      {"C:\\A\\NOEXT", "C:", "\\A\\", "NOEXT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts;
    split_path(c.path, &parts);
    EXPECT_STREQ(parts.drive, c.drive);
    EXPECT_STREQ(parts.dir, c.dir);
    EXPECT_STREQ(parts.name, c.name);
    EXPECT_STREQ(parts.ext, c.ext);
  }
  // A directory far longer than DOS allows is kept whole.
  std::string long_dir = "C:\\" + std::string(200, 'D') + "\\";
  PathParts parts;
  split_path((long_dir + "QBASIC.EXE").c_str(), &parts);
  EXPECT_EQ(std::string(parts.drive) + parts.dir, long_dir);
  EXPECT_STREQ(parts.name, "QBASIC");
}

}  // namespace
