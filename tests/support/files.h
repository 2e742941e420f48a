// Files and scratch directories for the tests: whole files read and
// written at once, and a temporary directory tree that can hold small
// mounts (a tmpfs that fills up, a directory made read-only) and is taken
// down with everything in it when the test ends.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/mount.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/portable.h"

namespace test_support {

namespace fs = std::filesystem;

// A path from UTF-8 text, the layer's spelling of host names (a plain
// std::string would be read in the Windows ANSI code page).
inline fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// The whole of a file, read at once; "" when it cannot be read. Crash
// tests read several files of megabytes after every kill.
inline std::string read_file(const fs::path& path) {
  std::string bytes;
#ifdef _WIN32
  std::ifstream in(path, std::ios::binary);
  if (!in) return bytes;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return bytes;
#else
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
#endif
}

// Writes the bytes as the whole file, making its directory first; false
// when the file cannot be written (a read-only or full file system).
inline bool write_file(const fs::path& path, const std::string& bytes) {
  std::error_code ignored;
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// Small mounts for real failures (we run as root, so permission bits
// would stop nothing). Each is false when the host does not let us mount.

#ifdef __linux__
// A tmpfs with the options ("size=64k") on the directory, made if missing.
inline bool mount_tmpfs(const fs::path& where, const std::string& options) {
  fs::create_directories(where);
  return mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}
// source put over target (both exist, both files or both directories).
inline bool bind(const fs::path& source, const fs::path& target) {
  return mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}
// A bind mount made read-only: its files stay readable, nothing in it
// can be created, renamed or deleted.
inline bool remount_bind_read_only(const fs::path& where) {
  return mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}
// A mounted file system (a tmpfs) made read-only.
inline bool remount_read_only(const fs::path& where) {
  return mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
inline void unmount(const fs::path& where) { umount2(where.c_str(), MNT_DETACH); }
#else
// Hosts without these mounts: the tests that need them are skipped.
inline bool mount_tmpfs(const fs::path&, const std::string&) { return false; }
inline bool bind(const fs::path&, const fs::path&) { return false; }
inline bool remount_bind_read_only(const fs::path&) { return false; }
inline bool remount_read_only(const fs::path&) { return false; }
inline void unmount(const fs::path&) {}
#endif

// A fresh directory under /tmp, removed with everything in it when the
// object goes; the mounts made through it are undone first, the last one
// first.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "selmask-test-") {
#ifdef _WIN32
    // The host's temporary folder, a name no other run picks.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path() / (prefix + std::to_string(random() % 1000000000));
      std::error_code error;
      if (fs::create_directory(candidate, error)) root_ = candidate;
    }
    if (root_.empty()) throw std::runtime_error("no scratch directory");
#else
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
#endif
  }
  ~ScratchDir() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) unmount(*it);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& root() const { return root_; }
  fs::path operator/(const std::string& relative) const { return root_ / relative; }
  // A directory below the root, made if missing.
  fs::path dir(const std::string& relative) const {
    fs::path path = root_ / relative;
    fs::create_directories(path);
    return path;
  }

  bool mount_tmpfs(const fs::path& where, const std::string& options) {
    return noted(where, test_support::mount_tmpfs(where, options));
  }
  // The directory bound onto itself read-only.
  bool bind_read_only(const fs::path& where) {
    return noted(where, test_support::bind(where, where)) && remount_bind_read_only(where);
  }
  bool bind(const fs::path& source, const fs::path& target) {
    return noted(target, test_support::bind(source, target));
  }

 private:
  bool noted(const fs::path& where, bool mounted) {
    if (mounted) mounts_.push_back(where);
    return mounted;
  }
  fs::path root_;
  std::vector<fs::path> mounts_;
};

}  // namespace test_support
