// The yardstick for the patch on one processor: the plainest
// single-threaded loop that does the patch's job. It reads 64 KiB at a
// time, skips to each 'T' with memchr, overwrites "TXT" with "DOC" and
// writes the piece. Its last two bytes wait for the next piece, so a run
// across two pieces is found too.
//
//   plain_patch_loop SOURCE DESTINATION
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t piece_size = 64 * 1024;

bool write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t put = write(fd, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plain_patch_loop SOURCE DESTINATION\n");
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    std::perror("open");
    return 1;
  }
  alignas(4096) static char buffer[piece_size + 2];
  size_t kept = 0;  // bytes carried over from the last piece
  for (;;) {
    ssize_t got = read(in, buffer + kept, piece_size);
    if (got < 0) {
      std::perror("read");
      return 1;
    }
    size_t have = kept + static_cast<size_t>(got);
    for (char* t = buffer; (t = static_cast<char*>(std::memchr(t, 'T', have - (t - buffer)))) != nullptr; ++t)
      if (t + 3 <= buffer + have && t[1] == 'X' && t[2] == 'T') std::memcpy(t, "DOC", 3);
    size_t done = got == 0 ? have : (have >= 2 ? have - 2 : 0);
    if (!write_all(out, buffer, done)) {
      std::perror("write");
      return 1;
    }
    if (got == 0) break;
    kept = have - done;
    std::memmove(buffer, buffer + done, kept);
  }
  if (close(out) != 0) {
    std::perror("close");
    return 1;
  }
  return 0;
}
