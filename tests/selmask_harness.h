// Test support for the mask modifier: a scratch directory tree that plays
// the DOS drives, a run of the real selmask program in a clean environment
// (fork and exec, headless screen, scripted keys), and the screen as the
// run's log shows it at its last dump.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/run_program.h"
#include "support/screen_log.h"

namespace selmask_test {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  std::string log;  // the DOS_SCREEN_LOG file
};

// Runs selmask with exactly the environment given (nothing of the test's
// own), in the host directory cwd. Headless unless the environment says
// otherwise; the screen log goes to a file in the scratch directory.
inline RunResult run_selmask(const std::vector<std::string>& args,
                             std::map<std::string, std::string> env, const fs::path& cwd,
                             const fs::path& log_path, bool headless = true) {
  if (headless) {
    env.emplace("DOS_SCREEN", "headless");
    env.emplace("DOS_SCREEN_LOG", log_path.string());
  }
  std::vector<std::string> argv{SELMASK_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::ProgramRun run = test_support::run_program(argv, env, cwd, log_path);
  RunResult result{run.status, run.out, run.err, ""};
  if (headless) result.log = read_file(log_path);
  return result;
}

// The environment of a whole headless patch with the mask DOC: drive C:
// on the folder given, QBASIC.EXE in C:\DOS. Under a tracer a sanitizer
// build's leak check cannot run, so traced turns it off.
inline std::map<std::string, std::string> patch_env(const fs::path& drive_c, bool traced = false) {
  std::map<std::string, std::string> env = {{"DOS_DRIVE_C", drive_c.string()},
                                            {"DOS_PATH", "C:\\DOS"},
                                            {"DOS_SCREEN", "headless"},
                                            {"DOS_KEYS", "{Enter}{Ctrl-X}DOC{Enter}{Until:Press any key}x"}};
  if (traced) env.emplace("ASAN_OPTIONS", "detect_leaks=0");
  return env;
}

// One screen dump of the log: the characters of each cell (as UTF-8) and
// its attribute.
using Screen = test_support::ScreenDump;

// Every dump of the log, in order.
inline std::vector<Screen> parse_dumps(const std::string& log) {
  return test_support::parse_screen_log(log).dumps;
}

inline Screen last_dump(const std::string& log) {
  auto dumps = parse_dumps(log);
  return dumps.empty() ? Screen{} : dumps.back();
}

// The last dump taken while the program waited for a key (not the exit's).
inline Screen last_key_wait(const std::string& log) {
  return test_support::last_dump_of(test_support::parse_screen_log(log), "key");
}

// A message box's text lines as the box shows them (selmask's boxes:
// top row 9, the text from screen row 11, columns 12 to 70), blanks
// trimmed.
inline std::vector<std::string> box_lines(const Screen& screen, int lines) {
  std::vector<std::string> out;
  for (int r = 11; r < 11 + lines; ++r) {
    std::string row = screen.text(r, 12, 59);
    size_t first = row.find_first_not_of(' ');
    size_t last = row.find_last_not_of(' ');
    out.push_back(first == std::string::npos ? "" : row.substr(first, last - first + 1));
  }
  return out;
}

// The stand-in editor file: filler without 'T', with the mask text at the
// offsets given. Filler is deterministic so runs compare byte for byte.
inline std::string make_qbasic(size_t size, const std::vector<size_t>& mask_offsets) {
  std::string bytes(size, '\0');
  uint32_t seed = 12345;
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
    if (byte == 'T') byte = 'U';
  }
  if (size >= 2) {
    bytes[0] = 'M';
    bytes[1] = 'Z';
  }
  for (size_t at : mask_offsets) bytes.replace(at, 5, "*.TXT");
  return bytes;
}

// The patch as it must come out: every "TXT" at the given offsets (of the
// '*') replaced by three mask bytes.
inline std::string patched(std::string bytes, const std::vector<size_t>& mask_offsets,
                           const std::string& mask3) {
  for (size_t at : mask_offsets) bytes.replace(at + 2, 3, mask3);
  return bytes;
}

}  // namespace selmask_test
