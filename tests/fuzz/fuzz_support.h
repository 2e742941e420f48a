// What the fuzz targets share: a scratch directory under /tmp made once
// per process (removed when the process ends) to serve as DOS drives, host
// file helpers, and a finding that names what went wrong before it aborts
// the run, so libFuzzer saves the input.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos.h"
#include "test_hooks.h"

namespace fuzz {

namespace fs = std::filesystem;

// The process's scratch directory, made on first use and removed at the
// process's exit. The name lives in a plain array: the removal runs after
// the path objects are gone.
inline const fs::path& scratch() {
  static char name[] = "/tmp/selmask_fuzz_XXXXXX";
  static const fs::path root = [] {
    if (mkdtemp(name) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(name, ignored);
    });
    return fs::path(name);
  }();
  return root;
}

// A directory below the scratch directory, created if missing.
inline fs::path scratch_dir(const std::string& name) {
  fs::path dir = scratch() / name;
  fs::create_directories(dir);
  return dir;
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<size_t>(put);
  }
  close(fd);
}

inline std::string read_file(const fs::path& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

// Bytes as a C string literal would show them, for the report of a finding.
inline std::string quoted(const std::string& bytes, size_t limit = 400) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "...";
  return out + "\"";
}

// A property did not hold: say which, then abort so that libFuzzer keeps
// the input as a crash.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "\n*** FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Drive C: on a fresh scratch directory, the DOS layer reset onto it and
// no screen log; the directory, for the target's files.
inline fs::path use_scratch_drive_c() {
  fs::path drive_c = scratch_dir("c");
  setenv("DOS_DRIVE_C", drive_c.c_str(), 1);
  unsetenv("DOS_SCREEN_LOG");
  dos_reset();
  return drive_c;
}

}  // namespace fuzz
