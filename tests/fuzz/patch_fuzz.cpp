// The patch pass over any file with any three-byte mask (the input's
// first three bytes; the rest is the file), on real streams of drive C.
// The work file must be byte for byte what the block scan below gives, as
// long as the source, and the pass must report what it replaced.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dos.h"
#include "fuzz_support.h"
#include "selmask.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t block_size = 2048;

fs::path drive_c;

// The block scan the plain way. Each block read is searched for "TXT"
// left to right without overlap (mask bytes written are never searched,
// so the bytes as read are). A full block whose bytes after its last
// occurrence end in "T" or "TX" takes the next two or one bytes of the
// source, replaced when they complete "TXT", and never searched again;
// the last, short block takes nothing.
std::string model_pass(const std::string& source, const std::string& mask, bool* replaced) {
  std::string out;
  *replaced = false;
  size_t pos = 0;
  while (pos < source.size()) {
    const size_t length = std::min(block_size, source.size() - pos);
    const std::string read = source.substr(pos, length);
    pos += length;
    std::string block = read;
    size_t tail = 0;  // first byte after the last occurrence
    for (size_t at = read.find("TXT"); at != std::string::npos; at = read.find("TXT", at + 3)) {
      block.replace(at, 3, mask);
      *replaced = true;
      tail = at + 3;
    }
    if (length == block_size) {
      const std::string rest = read.substr(tail);
      size_t open = 0;  // bytes of "TXT" the block ends with, still open
      if (rest.size() >= 1 && rest.back() == 'T') open = 1;
      if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "TX") == 0) open = 2;
      if (open > 0) {
        const std::string more = source.substr(pos, 3 - open);
        pos += more.size();
        block += more;
        if (std::string("TXT").compare(open, std::string::npos, more) == 0) {
          block.replace(block_size - open, 3, mask);
          *replaced = true;
        }
      }
    }
    out += block;
  }
  return out;
}

int64_t last_written = 0;
bool written_grew = true;

void note_written(int64_t written) {
  if (written <= last_written) written_grew = false;
  last_written = written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drive_c = fuzz::use_scratch_drive_c();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string mask(reinterpret_cast<const char*>(data), 3);
  const std::string source(reinterpret_cast<const char*>(data) + 3, size - 3);

  fuzz::write_file(drive_c / "SOURCE.BIN", source);
  DosFile* in = dos_fopen("C:\\SOURCE.BIN", "rb");
  DosFile* work = dos_fopen("C:\\WORK.BIN", "wb");
  if (!in || !work) fuzz::finding("the streams of drive C cannot be opened");
  last_written = 0;
  written_grew = true;
  PassCounts counts{-1, false};
  PassResult result = patch_pass(in, work, mask.c_str(), nullptr, note_written, &counts);
  dos_fclose(in);
  if (dos_fclose(work) != 0) fuzz::finding("the work file could not be closed");
  if (result != pass_done)
    fuzz::finding("the pass failed on a healthy drive: " + std::to_string(result));

  bool replaced = false;
  const std::string expected = model_pass(source, mask, &replaced);
  const std::string actual = fuzz::read_file(drive_c / "WORK.BIN");
  if (actual.size() != source.size())
    fuzz::finding("work file of " + std::to_string(actual.size()) + " bytes from a source of " +
                  std::to_string(source.size()));
  if (actual != expected) {
    size_t at = 0;
    while (at < actual.size() && actual[at] == expected[at]) ++at;
    fuzz::finding("work file differs from the block scan at offset " + std::to_string(at) +
                  " (mask " + fuzz::quoted(mask) + ")");
  }
  if (counts.written != static_cast<int64_t>(source.size()))
    fuzz::finding("written counts " + std::to_string(counts.written) + " of " +
                  std::to_string(source.size()) + " bytes");
  if (counts.replaced != replaced)
    fuzz::finding(std::string("replaced reported as ") + (counts.replaced ? "true" : "false"));
  if (!written_grew || last_written != counts.written)
    fuzz::finding("the per-block counts did not grow to the total");
  return 0;
}
