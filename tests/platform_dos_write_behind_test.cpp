// Large files are written behind the program by a helper thread: what
// comes out is every byte in order, whatever the sizes of the writes; the
// flush and the length see every byte handed over; a full disk met by the
// helper is reported while the program writes and by everything after;
// and the helper takes none of the process's signals but its own faults,
// and ends with its file.
#ifdef __linux__
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform_dos_fixture.h"

namespace {

class DosWriteBehind : public DosOnDriveC {};

// Bytes that differ from one place to the next, so a slot written twice,
// out of order or not at all shows.
std::string pattern(size_t size, bool with_lines) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
  if (with_lines)
    for (size_t i = 77; i < size; i += 80) bytes[i] = '\n';
  return bytes;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct WriteCase {
  const char* name;
  const char* mode;
  std::vector<size_t> sizes;  // the sizes of the writes, in turn, again and again
  size_t total;
};

TEST_F(DosWriteBehind, LargeFilesComeOutWholeAndInOrder) {
  const WriteCase cases[] = {
      {"the installer's blocks", "wb", {512}, (3u << 20) + 17},
      {"the patch's pieces", "wb", {256 << 10, (256 << 10) - 2, 2}, 5u << 20},
      {"sizes across the slots", "wb", {1, 300000, 7, (1 << 20) + 3, 65536, 3}, (6u << 20) + 5},
      {"one write larger than the slots", "wb", {5u << 20}, 5u << 20},
      {"text lines", "w", {1000, 1}, (2u << 20) + 999},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool text = c.mode[1] != 'b';
    const std::string bytes = pattern(c.total, text);
    OpenDosFile out("OUT.DAT", c.mode);
    ASSERT_NE(out.file, nullptr);
    size_t done = 0;
    for (size_t k = 0; done < bytes.size(); ++k) {
      size_t n = std::min(c.sizes[k % c.sizes.size()], bytes.size() - done);
      ASSERT_EQ(dos_fwrite(bytes.data() + done, 1, n, out.file), n) << "at " << done;
      done += n;
      // Half way a flush, at three quarters the length: after each the
      // host file holds every byte handed over so far.
      const bool half = done >= bytes.size() / 2 && done - n < bytes.size() / 2;
      const bool three_quarters = done >= bytes.size() / 4 * 3 && done - n < bytes.size() / 4 * 3;
      if (half || three_quarters) {
        const std::string so_far = text ? with_crlf(bytes.substr(0, done)) : bytes.substr(0, done);
        if (half) {
          ASSERT_EQ(dos_fflush(out.file), 0);
        } else {
          EXPECT_EQ(dos_filelength(out.file), static_cast<int64_t>(so_far.size()));
        }
        EXPECT_TRUE(read_file("c/OUT.DAT") == so_far) << (half ? "after the flush" : "after the length");
      }
    }
    EXPECT_EQ(dos_ferror(out.file), 0);
    ASSERT_EQ(out.close(), 0);
    const std::string expected = text ? with_crlf(bytes) : bytes;
    const std::string written = read_file("c/OUT.DAT");
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the bytes differ";
  }
}

TEST_F(DosWriteBehind, FullDiskMetBehindTheProgramIsReported) {
  if (!mount_tmpfs("small", "2m")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  map_drive('D', "small");
  dos_reset();
  for (size_t block : {size_t{512}, size_t{1} << 20}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    dos_remove("D:\\BIG.DAT");
    OpenDosFile out("D:\\BIG.DAT", "wb");
    ASSERT_NE(out.file, nullptr);
    const std::string bytes(block, 'b');
    size_t handed = 0;
    // 16 MiB onto 2 MiB: the failure shows within the slots' reach of the
    // disk's end, not only at the close.
    while (handed < (16u << 20) && dos_ferror(out.file) == 0) {
      handed += dos_fwrite(bytes.data(), 1, block, out.file);
    }
    EXPECT_EQ(dos_ferror(out.file), 1);
    EXPECT_LT(handed, 6u << 20) << "the full disk was reported late";
    // The bytes lost stay lost.
    EXPECT_EQ(dos_fflush(out.file), -1);
    EXPECT_EQ(dos_fcommit(out.file), -1);
    EXPECT_EQ(out.close(), -1);
  }
}

#ifdef __linux__
// The threads of this process other than its own, with the signals each
// blocks (the SigBlk mask of /proc).
std::vector<uint64_t> helper_thread_masks() {
  std::vector<uint64_t> masks;
  const std::string self = std::to_string(getpid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("SigBlk:")) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
  }
  return masks;
}

TEST_F(DosWriteBehind, HelperTakesOnlyItsFaultsAndEndsWithItsFile) {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2)
    GTEST_SKIP() << "on one processor files are written as they come";
  ASSERT_TRUE(helper_thread_masks().empty());
  const std::string bytes = pattern(4u << 20, false);
  OpenDosFile small("SMALL.DAT", "wb");
  ASSERT_NE(small.file, nullptr);
  ASSERT_EQ(dos_fwrite(bytes.data(), 1, 512 << 10, small.file), size_t{512} << 10);
  EXPECT_TRUE(helper_thread_masks().empty()) << "a small file is written as it comes";

  OpenDosFile large("LARGE.DAT", "wb");
  ASSERT_NE(large.file, nullptr);
  for (size_t done = 0; done < bytes.size(); done += 64 << 10)
    ASSERT_EQ(dos_fwrite(bytes.data() + done, 1, 64 << 10, large.file), size_t{64} << 10);
  const std::vector<uint64_t> masks = helper_thread_masks();
  ASSERT_EQ(masks.size(), 1u) << "no helper writes the large file";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGALRM, SIGCHLD, SIGPIPE})
    EXPECT_TRUE(masks[0] >> (sig - 1) & 1) << "the helper takes signal " << sig;
  // A file past the size limit fails its write, as in the program's own
  // thread; a fault in the helper runs the handler that puts the terminal
  // back, which a blocked fault would skip.
  EXPECT_TRUE(masks[0] >> (SIGXFSZ - 1) & 1) << "the helper takes SIGXFSZ";
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
    EXPECT_FALSE(masks[0] >> (fault - 1) & 1) << "the helper blocks fault " << fault;
  ASSERT_EQ(large.close(), 0);
  EXPECT_TRUE(helper_thread_masks().empty()) << "the helper outlived its file";
  EXPECT_TRUE(read_file("c/LARGE.DAT") == bytes);
  ASSERT_EQ(small.close(), 0);
}
#endif

}  // namespace
