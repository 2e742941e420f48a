// Moves within a DOS drive on POSIX: a rename, or where the drive's folders
// lie on two host file systems, a synced copy renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "host_files.h"

namespace host {
namespace {

bool host_rename(const std::string& from, const std::string& to, bool replace) {
  return replace ? rename_replacing(from, to) : rename_no_replace(from, to);
}

bool copy_contents(int in, int out) {
  constexpr size_t piece = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[piece]);
  for (;;) {
    long long got = read_file(in, buffer.get(), piece);
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_file(out, buffer.get(), static_cast<size_t>(got))) return false;
  }
}

// The copy for a move between two host file systems: written whole under
// a hidden name beside the target, synced, then renamed to the target, so
// the target name never holds a part of the file.
bool copy_into_place(const std::string& from, const std::string& to, bool replace, const CopyWatch* watch) {
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    errno = EXDEV;  // a directory is never moved to another file system
    return false;
  }
  size_t slash = to.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string(".") : to.substr(0, slash)) +
                     "/.dos-move-XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    close(in);
    return false;
  }
  FileIdentity copy;
  if (watch != nullptr && (!identity_of(out, &copy) || !watch->made(temp, copy))) {
    close(in);
    close(out);
    unlink(temp.c_str());
    errno = EMFILE;
    return false;
  }
  struct Gone {
    const CopyWatch* watch;
    const std::string& temp;
    ~Gone() {
      if (watch != nullptr) watch->gone(temp);
    }
  } gone{watch, temp};
  bool copied = copy_contents(in, out) && fchmod(out, st.st_mode & 07777) == 0 && fsync(out) == 0;
  int saved = errno;
  close(in);
  if (close(out) != 0 && copied) {
    copied = false;
    saved = errno;
  }
  if (!copied || !host_rename(temp, to, replace)) {
    if (copied) saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  // The file is in place; a source that cannot be removed stays as a
  // second copy rather than undoing the move.
  unlink(from.c_str());
  return true;
}

}  // namespace

bool move_file(const std::string& from, const std::string& to, bool replace, const CopyWatch* watch) {
  if (host_rename(from, to, replace)) return true;
  if (errno != EXDEV) return false;
  return copy_into_place(from, to, replace, watch);
}

}  // namespace host
