// Test support for the installer's start-up and dialog: host folders that
// serve as DOS drives, runs of the installer program on the headless
// machine, and the screen dumps of its log read back as rows of text and
// attributes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cp437.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/screen_log.h"

namespace install_ui {

using test_support::read_file;

// Code page 437 text as the log writes it (UTF-8).
inline std::string utf8(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) append_utf8(out, cp437_to_unicode(c));
  return out;
}

// One "=== <event> at <ms> ms cursor r,c shown|hidden" dump, read in code
// page 437: the installer's texts are written in it.
struct ScreenDump : test_support::ScreenDump {
  ScreenDump() = default;
  explicit ScreenDump(test_support::ScreenDump dump) : test_support::ScreenDump(std::move(dump)) {}

  // The character of a cell, as code page 437.
  // (Where two bytes look alike, as 0 and the blank do, the printable
  // one is taken.)
  int char_at(int row, int col) const {
    char32_t cp = ch(row, col);
    for (int i = 0; i < 256; ++i) {
      int c = (i + 32) % 256;
      if (cp437_to_unicode(static_cast<uint8_t>(c)) == cp) return c;
    }
    return -1;
  }
  int attr_at(int row, int col) const { return attr(row, col); }
  // The cells col .. col + length - 1 of a row, as code page 437.
  std::string cells(int row, int col, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>(char_at(row, col + i));
    return out;
  }
  std::string row_utf8(int row) const { return row_text(row); }
  bool contains(const std::string& cp437) const { return find_row(cp437) >= 0; }
  // The first row holding the text, -1 when none does.
  int find_row(const std::string& cp437) const { return test_support::ScreenDump::find_row(utf8(cp437)); }
  // The column of the text on its row, -1 when it is not there.
  int find_col(int row, const std::string& cp437) const {
    const int length = static_cast<int>(cp437.size());
    const std::string wanted = utf8(cp437);
    for (int col = 0; col + length <= static_cast<int>(chars.at(row).size()); ++col)
      if (text(row, col, length) == wanted) return col;
    return -1;
  }
  // Every cell of the text has this attribute.
  bool text_has_attr(int row, int col, int length, int attr) const {
    return all_attr(row, col, length, attr);
  }
};

struct ScreenLog {
  std::vector<ScreenDump> dumps;
  std::vector<std::string> events;  // the "--- " lines, in order

  // The first dump showing the text, nullptr when none does.
  const ScreenDump* first_with(const std::string& cp437) const {
    for (const ScreenDump& dump : dumps)
      if (dump.contains(cp437)) return &dump;
    return nullptr;
  }
  bool any_with(const std::string& cp437) const { return first_with(cp437) != nullptr; }
  size_t count_events(const std::string& start) const {
    size_t n = 0;
    for (const std::string& line : events)
      if (line.rfind(start, 0) == 0) ++n;
    return n;
  }
};

inline ScreenLog parse_screen_log(const std::string& content) {
  test_support::ScreenLog parsed = test_support::parse_screen_log(content);
  ScreenLog log;
  for (test_support::ScreenDump& dump : parsed.dumps) log.dumps.emplace_back(std::move(dump));
  log.events = std::move(parsed.notes);
  return log;
}

// A fresh host folder per test, removed afterwards.
class TempTree : public test_support::ScratchDir {
 public:
  TempTree() : ScratchDir("install_ui_") {}
};

struct RunResult {
  int status = -1;
  std::string out, err;
  ScreenLog log;
};

// Runs the installer program headless in a clean environment: only the
// variables given (plus the screen and log settings) and the working
// directory given, which decides the current drive.
inline RunResult run_installer_program(const std::map<std::string, std::string>& vars,
                                       const std::filesystem::path& cwd,
                                       const std::filesystem::path& scratch) {
  std::filesystem::path log_path = scratch / "screen.log";
  std::map<std::string, std::string> env = vars;
  env["DOS_SCREEN"] = "headless";
  env["DOS_SCREEN_LOG"] = log_path.string();
  test_support::ProgramRun run =
      test_support::run_program({INSTALL_EXE}, env, cwd, scratch / "run", std::chrono::seconds(30));
  RunResult result;
  result.status = run.status;
  result.out = run.out;
  result.err = (run.timed_out ? "run killed after 30 s\n" : "") + run.err;
  result.log = parse_screen_log(read_file(log_path));
  return result;
}

// The installer's screen positions: the dialog window is rows 6..14,
// columns 8..73, so its interior starts at screen row 7, column 9.
constexpr int dialog_row = 7, dialog_col = 9;

// A run of the installer program on drive C: (a fresh host folder, the
// current directory), with more drives and settings as a test adds them.
class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override { start_over(); }
  // Only C: mapped and current again, for the next case of a table.
  void start_over() {
    vars.clear();
    c_drive = tree.dir("c");
    scratch = tree.dir("scratch");
    vars["DOS_DRIVE_C"] = c_drive.string();
    cwd = c_drive;
  }
  RunResult run(const std::string& keys) {
    vars["DOS_KEYS"] = keys;
    RunResult result = run_installer_program(vars, cwd, scratch);
    if (result.log.dumps.empty()) ADD_FAILURE() << "no screen log; stderr: " << result.err;
    return result;
  }
  // Maps A: (and B:) to folders that exist: floppy drives with disks.
  void add_floppies(int count) {
    vars["DOS_DRIVE_A"] = tree.dir("a").string();
    if (count > 1) vars["DOS_DRIVE_B"] = tree.dir("b").string();
  }

  TempTree tree;
  std::filesystem::path c_drive, scratch, cwd;
  std::map<std::string, std::string> vars;
};

// The message of the last box shown before the run ended.
inline const ScreenDump& last_key_dump(const RunResult& r) {
  for (auto it = r.log.dumps.rbegin(); it != r.log.dumps.rend(); ++it)
    if (it->event == "key") return *it;
  static ScreenDump none;
  return none;
}

}  // namespace install_ui
